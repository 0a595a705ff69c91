// A 5,000,000-row table in the real program: from the click on its navigator item to its first
// page of rows drawn (the next animation frame), and the slowest frame while its count runs, as
// the best and worst of four clicks after a first one. The sqlite3 shell's time for the same page
// comes in SQLITE_MS.
// Usage: node browse-bench.mjs WORKSPACE
import { makeHome, removeHome, startProgram, waitFor } from '../../tenodorix/tests/gui/program.mjs';

const workspace = process.argv[2];
const home = makeHome('tenodorix-browse-bench-');
const driver = await startProgram(home, [workspace]);
const ms = (v) => Math.round(v).toLocaleString('en-US');

try {
  await waitFor(driver, 'return !!document.querySelector("#object-list .item");', 'the navigator', [], 60000);
  const runs = [];
  for (let run = 0; run < 5; run++) {
    runs.push(await driver.executeAsync(`
      const done = arguments[0];
      const item = [...document.querySelectorAll('#object-list .item')].find((e) => e.querySelector('.name').textContent === 'rows');
      const host = document.getElementById('rows');
      const badge = document.getElementById('row-badge');
      host.textContent = '';
      badge.textContent = '';
      const t0 = performance.now();
      let first = null;
      let worst = 0;
      let last = null;
      const frame = (now) => {
        if (last !== null) worst = Math.max(worst, now - last);
        last = now;
        if (badge.textContent) done({ first, counted: performance.now() - t0, worst });
        else requestAnimationFrame(frame);
      };
      const watcher = new MutationObserver(() => {
        if (first === null && host.querySelectorAll('tbody tr').length === 100) {
          watcher.disconnect();
          requestAnimationFrame((now) => { first = now - t0; last = now; requestAnimationFrame(frame); });
        }
      });
      watcher.observe(host, { childList: true, subtree: true });
      item.click();`));
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
  // The first click also warms the program and the web view; the four after it are the figures.
  const [cold, ...warm] = runs;
  const best = (key) => Math.min(...warm.map((r) => r[key]));
  const worstOf = (key) => Math.max(...warm.map((r) => r[key]));
  const shell = Number(process.env.SQLITE_MS);
  const first = best('first');
  console.log(`browse 5,000,000 rows: first page on screen ${ms(first)} ms (worst ${ms(worstOf('first'))}; goal <= 1,000), `
    + `sqlite3 shell for the same page ${ms(shell)} ms (ratio ${(first / shell).toFixed(2)})`);
  console.log(`browse 5,000,000 rows: counted after ${ms(best('counted'))} ms; slowest frame while counting ${ms(worstOf('worst'))} ms`);
  console.log(`browse 5,000,000 rows, first click of the run: rows ${ms(cold.first)} ms, counted ${ms(cold.counted)} ms, slowest frame ${ms(cold.worst)} ms`);
  console.log(worstOf('first') <= 1000 && cold.first <= 1000 ? '  goal met' : '  goal missed (see above)');
} finally {
  await driver.stop();
  await removeHome(home);
}
