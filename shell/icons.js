// The suite's line icons: inline SVG on a 24-unit grid, stroked in the current text colour so they
// follow the theme and the control they sit in. Published as ShellIcons and, the same object, Icons,
// with the one way every piece of the suite makes an element (element) and an icon (node).
(function () {
  'use strict';

  var OPEN = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="16" height="16" fill="none" '
    + 'stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">';
  var CLOSE = '</svg>';

  // Shape helpers: each returns SVG markup for one element.
  function p(d, extra) { return '<path d="' + d + '"' + (extra ? ' ' + extra : '') + '/>'; }
  function r(x, y, w, h, rx, extra) {
    return '<rect x="' + x + '" y="' + y + '" width="' + w + '" height="' + h + '"' + (rx ? ' rx="' + rx + '"' : '')
      + (extra ? ' ' + extra : '') + '/>';
  }
  function c(cx, cy, radius, extra) { return '<circle cx="' + cx + '" cy="' + cy + '" r="' + radius + '"' + (extra ? ' ' + extra : '') + '/>'; }
  var FILL = 'fill="currentColor" stroke="none"';
  var DOC = p('M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z') + p('M14 2v6h6');
  var FOLDER = 'M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z';
  var GRID = r(3, 3, 18, 18, 2);
  var MAG = c(10.5, 10.5, 6.5) + p('m20 20-4.8-4.8');
  var PIN = p('M12 21s-6-5.5-6-10.5a6 6 0 0 1 12 0C18 15.5 12 21 12 21z') + c(12, 10.5, 2);
  var LINES = function (ys, x1, x2) { return ys.map(function (y, i) { return 'M' + x1[i] + ' ' + y + 'H' + x2[i]; }).join(''); };
  var MIC = r(9, 3, 6, 11, 3) + p('M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21');
  var PERSON = c(9, 8, 3.5) + p('M2.5 20a6.5 6.5 0 0 1 13 0');
  var SCREEN = r(2, 4, 20, 13, 2) + p('M8 21h8M12 17v4');

  var GLYPHS = {
    cut: c(6, 6, 3) + c(6, 18, 3) + p('M20 4 8.12 15.88M14.47 14.48 20 20M8.12 8.12 12 12'),
    copy: r(9, 9, 12, 12, 2) + p('M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1'),
    paste: p('M16 4h2a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h2') + r(8, 2, 8, 4, 1),
    bold: p('M7 4h6.5a4 4 0 0 1 0 8H7zM7 12h7.5a4 4 0 0 1 0 8H7z'),
    italic: p('M19 4h-9M14 20H5M15 4 9 20'),
    underline: p('M7 4v6a5 5 0 0 0 10 0V4M5 20h14'),
    strike: p('M16 6.5C15.2 5 13.8 4 12 4c-2.8 0-4.5 1.6-4.5 3.6 0 1.6 1 2.6 3 3.4M4 12h16M8 17.5C8.8 19 10.3 20 12.3 20c2.8 0 4.7-1.6 4.7-3.8 0-.8-.2-1.5-.7-2.2'),
    painter: r(4, 3, 14, 6, 1.5) + p('M18 6h2v5h-8v3') + r(10, 14, 4, 7, 1),
    clear: p('m7 21-4.3-4.3a1 1 0 0 1 0-1.4l9.6-9.6a1 1 0 0 1 1.4 0l5.6 5.6a1 1 0 0 1 0 1.4L13 19M22 21H7M5 11l9 9'),
    alignLeft: p('M4 6h16M4 12h10M4 18h13'),
    alignCenter: p('M4 6h16M7 12h10M5.5 18h13'),
    alignRight: p('M4 6h16M10 12h10M7 18h13'),
    justify: p('M4 6h16M4 12h16M4 18h16'),
    indentMore: p('M21 5H11M21 12H11M21 19H11M3 8l4 4-4 4'),
    indentLess: p('M21 5H11M21 12H11M21 19H11M7 8l-4 4 4 4'),
    bullets: p('M9 6h12M9 12h12M9 18h12') + c(4.5, 6, 1.5, FILL) + c(4.5, 12, 1.5, FILL) + c(4.5, 18, 1.5, FILL),
    numbering: p('M10 6h11M10 12h11M10 18h11M4 4h1v4M4 8h2M6 18H4c0-1 2-2 2-3s-1-1.5-2-1'),
    lineHeight: p('M11 6h10M11 12h10M11 18h10M5 4v16M2.5 6.5 5 4l2.5 2.5M2.5 17.5 5 20l2.5-2.5'),
    newSlide: r(3, 4, 18, 13, 2) + p('M12 8v5M9.5 10.5h5M8 21h8'),
    duplicate: r(8, 8, 13, 13, 2) + p('M4 16a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1h11a1 1 0 0 1 1 1M14.5 11.5v6M11.5 14.5h6'),
    trash: p('M3 6h18M8 6V4a1 1 0 0 1 1-1h6a1 1 0 0 1 1 1v2M19 6l-1 14a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2L5 6M10 11v6M14 11v6'),
    image: r(3, 3, 18, 18, 2) + c(9, 9, 2) + p('m21 15-5-5L5 21'),
    text: p('M4 7V5h16v2M12 5v14M9 19h6'),
    link: p('M10 13a5 5 0 0 0 7.5.5l3-3a5 5 0 0 0-7-7l-1.7 1.7M14 11a5 5 0 0 0-7.5-.5l-3 3a5 5 0 0 0 7 7l1.7-1.7'),
    table: r(3, 3, 18, 18, 2) + p('M3 9h18M3 15h18M9 3v18M15 3v18'),
    chart: p('M3 3v18h18') + r(7, 12, 3, 5, 0.5) + r(12, 8, 3, 9, 0.5) + r(17, 5, 3, 12, 0.5),
    shape: p('M12 3 4 8.5v7L12 21l8-5.5v-7z') + p('M4 8.5 12 14l8-5.5M12 14v7'),
    elements: p('m12 3 9 4.5-9 4.5-9-4.5z') + p('m3 12 9 4.5 9-4.5M3 16.5 12 21l9-4.5'),
    front: r(9, 9, 12, 12, 2, 'fill="currentColor" fill-opacity="0.15"') + r(3, 3, 12, 12, 2, 'fill="currentColor" fill-opacity="0.15"'),
    back: r(3, 3, 12, 12, 2, 'fill="currentColor" fill-opacity="0.15"') + p('M15 9h4a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-8a2 2 0 0 1-2-2v-4'),
    up: p('M12 19V5M5 12l7-7 7 7'),
    down: p('M12 5v14M19 12l-7 7-7-7'),
    fileNew: DOC + p('M12 12v6M9 15h6'),
    fileOpen: p('M4 20h13.5a1.5 1.5 0 0 0 1.4-1l2.4-7a1 1 0 0 0-1-1.3H8.2a1.5 1.5 0 0 0-1.4 1L4 20zm0 0V5.5A1.5 1.5 0 0 1 5.5 4H9l2 2.5h5.5A1.5 1.5 0 0 1 18 8v2.7'),
    folderOpen: p('M4 20h13.5a1.5 1.5 0 0 0 1.4-1l2.4-7a1 1 0 0 0-1-1.3H8.2a1.5 1.5 0 0 0-1.4 1L4 20zm0 0V5.5A1.5 1.5 0 0 1 5.5 4H9l2 2.5h5.5A1.5 1.5 0 0 1 18 8v2.7'),
    fileImport: p('M14 2H6a2 2 0 0 0-2 2v5M4 17v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8l-6-6v6h6') + p('M2 13h10M9 10l3 3-3 3'),
    folderExport: p('M12 20H4.5A1.5 1.5 0 0 1 3 18.5v-12A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v2') + p('M15 17h7M19 14l3 3-3 3'),
    filePdf: DOC + p('M8 13h1.5a1.5 1.5 0 0 1 0 3H8v-3zm0 3v2M13 13v5h1a2 2 0 0 0 2-2v-1a2 2 0 0 0-2-2z'),
    filePptx: DOC + r(8, 12, 8, 6, 1),
    recents: c(12, 12, 9) + p('M12 7v5l3 2'),
    playFromStart: p('M5 4v16') + p('M9 5.5v13a1 1 0 0 0 1.5.9l10-6.5a1 1 0 0 0 0-1.7l-10-6.5A1 1 0 0 0 9 5.5z'),
    playFromHere: p('M6 4.5v15a1 1 0 0 0 1.5.9l11.5-7.5a1 1 0 0 0 0-1.7L7.5 3.6A1 1 0 0 0 6 4.5z'),
    presenterView: SCREEN + p('M6 8h6M6 11h4') + r(14, 7, 4, 6, 1),
    rehearse: c(12, 13, 8) + p('M12 9v4l2.5 2.5M10 2h4M19 5l1.5 1.5'),
    narrationAdd: MIC + p('M19 3v4M17 5h4'),
    narrationRecord: MIC + c(19, 5, 2, FILL),
    narrationStop: r(5, 5, 14, 14, 2),
    narrationTime: MIC + c(19, 19, 3) + p('M19 17.5V19h1'),
    narrationRemove: MIC + p('M17 3l4 4M21 3l-4 4'),
    clearTimings: c(12, 13, 8) + p('M12 9v4M10 2h4M4 4l16 16'),
    stream: c(12, 12, 2) + p('M16.2 7.8a6 6 0 0 1 0 8.4M7.8 16.2a6 6 0 0 1 0-8.4M19 5a10 10 0 0 1 0 14M5 19A10 10 0 0 1 5 5'),
    streamStop: c(12, 12, 2) + p('M16.2 7.8a6 6 0 0 1 0 8.4M7.8 16.2a6 6 0 0 1 0-8.4M3 3l18 18'),
    join: p('M15 3h4a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2h-4M10 17l5-5-5-5M15 12H3'),
    facilitatorAdd: PERSON + p('M19 8v6M16 11h6'),
    facilitatorEdit: PERSON + p('m17 12 3-3 2 2-3 3h-2z'),
    facilitatorRemove: PERSON + p('M16 11h6'),
    styleTitle: p('M4 7V4h16v3M12 4v16M9 20h6'),
    heading1: p('M4 6v12M12 6v12M4 12h8M17 10l3-2v10'),
    heading2: p('M4 6v12M12 6v12M4 12h8M16 10a2.5 2.5 0 0 1 5 .5c0 1.5-5 4.5-5 7.5h5'),
    heading3: p('M4 6v12M12 6v12M4 12h8M16 8.5a2.5 2.5 0 1 1 2.5 3.5 2.5 2.5 0 1 1-2.5 3.5'),
    body: p('M4 6h16M4 10h16M4 14h16M4 18h10'),
    quote: p('M4 11h5v7H4zm0 0c0-4 1.5-6 5-7M14 11h5v7h-5zm0 0c0-4 1.5-6 5-7'),
    codeBlock: r(3, 4, 18, 16, 2) + p('m8.5 10-2 2 2 2M15.5 10l2 2-2 2M13 9l-2 6'),
    superscript: p('m4 19 8-8M12 19l-8-8M20 9h-4c0-1.5 4-2.5 4-4.5a2 2 0 0 0-4-.5'),
    subscript: p('m4 5 8 8M12 5l-8 8M20 21h-4c0-1.5 4-2.5 4-4.5a2 2 0 0 0-4-.5'),
    firstLine: p('M9 5h12M3 11h18M3 17h18M3 3v4'),
    altText: r(3, 5, 18, 14, 2) + p('M7 15l2.5-6 2.5 6M7.8 13h3.4M15 9v6h2'),
    pageBreak: p('M6 3v5h12V3M6 21v-5h12v5M3 12h2M8 12h2M14 12h2M19 12h2'),
    pageSetup: DOC + c(12, 15, 2.5) + p('M12 11.5v1M12 17.5v1M8.5 15h1M14.5 15h1'),
    margins: r(4, 3, 16, 18, 2) + p('M8 3v18M16 3v18M4 7h16M4 17h16', 'stroke-dasharray="2 2"'),
    orientation: r(3, 8, 13, 11, 2) + p('M9 3h10a2 2 0 0 1 2 2v9M18.5 6.5 21 4M21 4l-2.5-2.5'),
    columns: r(3, 3, 18, 18, 2) + p('M12 3v18'),
    header: r(3, 3, 18, 18, 2) + p('M3 9h18') + p('M7 6h6'),
    footer: r(3, 3, 18, 18, 2) + p('M3 15h18') + p('M7 18h6'),
    pageNumber: DOC + p('M11 14l1.5-1v5'),
    footnote: p('M4 6h16M4 10h16M4 14h9M4 19h6M17 16v4M15.5 17.5l1.5-1.5'),
    ruler: p('M3 16.5 16.5 3 21 7.5 7.5 21z') + p('m7 12.5 2 2M10 9.5l2 2M13 6.5l2 2'),
    spacing: p('M4 4h16M4 20h16M12 7v10M9 10l3-3 3 3M9 14l3 3 3-3'),
    hr: p('M3 12h18M6 7h12M6 17h12', 'stroke-opacity="1"'),
    find: MAG,
    replace: c(9, 9, 5.5) + p('m13 13 3 3M14 21h6M17 18l3 3-3 3'),
    wordCount: p('M4 7V5h10v2M9 5v12M7 17h4M15 13h6M15 17h6M18 10v10'),
    zoomIn: MAG + p('M10.5 8v5M8 10.5h5'),
    zoomOut: MAG + p('M8 10.5h5'),
    pan: p('M12 2v20M2 12h20M12 2 9.5 4.5M12 2l2.5 2.5M12 22l-2.5-2.5M12 22l2.5-2.5M2 12l2.5-2.5M2 12l2.5 2.5M22 12l-2.5-2.5M22 12l-2.5 2.5'),
    zoomLayer: p('M3 8V4.5A1.5 1.5 0 0 1 4.5 3H8M16 3h3.5A1.5 1.5 0 0 1 21 4.5V8M21 16v3.5a1.5 1.5 0 0 1-1.5 1.5H16M8 21H4.5A1.5 1.5 0 0 1 3 19.5V16') + p('m12 7 5 2.5-5 2.5-5-2.5z') + p('m7 13 5 2.5 5-2.5'),
    fullExtent: p('M3 8V3h5M16 3h5v5M21 16v5h-5M8 21H3v-5M3 3l6 6M21 3l-6 6M21 21l-6-6M3 21l6-6'),
    mapHome: p('M3 11 12 3l9 8M5 9.5V20a1 1 0 0 0 1 1h4v-6h4v6h4a1 1 0 0 0 1-1V9.5'),
    map: p('M9 4 3 6.5v13.5L9 17.5l6 2.5 6-2.5V4L15 6.5z') + p('M9 4v13.5M15 6.5V20'),
    identify: c(12, 12, 9) + p('M12 11v6') + c(12, 7.5, 1.25, FILL),
    select: p('M4 3.5 18.5 10l-6.3 1.9L9.8 18z') + p('m12.5 12.5 6 6'),
    clearSelection: r(3, 3, 18, 18, 2, 'stroke-dasharray="3 3"') + p('m9 9 6 6M15 9l-6 6'),
    print: p('M6 9V3h12v6') + r(3, 9, 18, 8, 2) + r(6, 14, 12, 7, 1),
    theme: p('M20.5 14.2A8.5 8.5 0 1 1 9.8 3.5a6.8 6.8 0 0 0 10.7 10.7z'),
    open: p('M4 20h13.5a1.5 1.5 0 0 0 1.4-1l2.4-7a1 1 0 0 0-1-1.3H8.2a1.5 1.5 0 0 0-1.4 1L4 20zm0 0V5.5A1.5 1.5 0 0 1 5.5 4H9l2 2.5h5.5A1.5 1.5 0 0 1 18 8v2.7'),
    newDoc: DOC + p('M12 11v6M9 14h6'),
    exportPdf: DOC + p('M12 18v-6M9 15l3 3 3-3'),
    toc: p('M9 6h12M9 12h12M9 18h12M4 6h1M4 12h1M4 18h1'),
    tocPage: DOC + p('M8 12h8M8 15h8M8 18h5'),
    citation: p('M4 11h5v7H4zm0 0c0-4 1.5-6 5-7') + p('M14 8h6M14 12h6M14 16h4'),
    bibliography: p('M4 19.5V5a2 2 0 0 1 2-2h14v18H6.5A2.5 2.5 0 0 1 4 18.5zm0 0A2.5 2.5 0 0 1 6.5 17H20') + p('M9 7h7M9 11h5'),
    footnoteMark: p('M5 18h10M5 14h14M17 4v6M14.5 5.5l5 3M19.5 5.5l-5 3'),
    endnote: DOC + p('M8 18h8M8 15h4'),
    present: SCREEN + p('m10 7.5 4.5 3-4.5 3z'),
    save: p('M19 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h11l5 5v11a2 2 0 0 1-2 2z') + p('M7 3v5h8V3M7 21v-7h10v7'),
    undo: p('M9 14 4 9l5-5') + p('M4 9h10.5a5.5 5.5 0 0 1 0 11H11'),
    redo: p('m15 14 5-5-5-5') + p('M20 9H9.5a5.5 5.5 0 0 0 0 11H13'),
    refresh: p('M21 12a9 9 0 0 1-15.5 6.2L3 15.7M3 12a9 9 0 0 1 15.5-6.2L21 8.3M21 3v5.3h-5.3M3 21v-5.3h5.3'),
    check: p('m5 12 5 5 9-10'),
    external: p('M15 3h6v6M10 14 21 3M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6'),
    restore: r(3, 8, 13, 13, 2) + p('M8 8V5a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-3'),
    star: p('m12 2.8 2.9 5.9 6.4.9-4.7 4.6 1.1 6.4L12 17.6l-5.7 3 1.1-6.4-4.7-4.6 6.4-.9z'),
    markRead: r(3, 5, 18, 14, 2) + p('m3 7 9 6 9-6'),
    markUnread: r(3, 5, 18, 14, 2) + p('m3 7 9 6 4-2.7') + c(19, 6, 2.5, FILL),
    tag: p('M20.6 13.4 13.4 20.6a2 2 0 0 1-2.8 0L3 13V3h10l7.6 7.6a2 2 0 0 1 0 2.8z') + c(8, 8, 1.5),
    folder: p(FOLDER),
    attach: p('m21.4 11.1-8.5 8.5a5.5 5.5 0 0 1-7.8-7.8l8.5-8.5a3.7 3.7 0 0 1 5.2 5.2l-8.5 8.5a1.8 1.8 0 0 1-2.6-2.6l7.8-7.8'),
    rename: p('M16.5 3.5a2.1 2.1 0 0 1 3 3L8 18l-4 1 1-4z') + p('m14.5 5.5 3 3'),
    colour: p('M12 3c-4.9 0-9 3.6-9 8.2 0 3.6 2.7 5.8 5.5 5.8h1.7c1 0 1.6.8 1.6 1.6 0 1 .7 2.4 2.2 2.4C18 21 21 16.6 21 12c0-5-4-9-9-9z') + c(7.5, 11, 1.3, FILL) + c(11, 7, 1.3, FILL) + c(16, 8, 1.3, FILL),
    deleteForever: p('M3 6h18M8 6V4a1 1 0 0 1 1-1h6a1 1 0 0 1 1 1v2M19 6l-1 14a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2L5 6') + p('m9.5 11 5 5M14.5 11l-5 5'),
    emptyTrash: p('M3 6h18M8 6V4a1 1 0 0 1 1-1h6a1 1 0 0 1 1 1v2M19 6l-1 14a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2L5 6'),
    selectAll: r(3, 3, 18, 18, 2, 'stroke-dasharray="3 2"') + p('m8 12 3 3 5-6'),
    pastePlain: p('M16 4h2a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h2') + r(8, 2, 8, 4, 1) + p('M9 11h6M12 11v7'),
    rowAbove: r(3, 12, 18, 9, 2) + p('M3 16.5h18M12 2v7M8.5 5.5h7'),
    rowBelow: r(3, 3, 18, 9, 2) + p('M3 7.5h18M12 15v7M8.5 18.5h7'),
    columnLeft: r(12, 3, 9, 18, 2) + p('M16.5 3v18M2 12h7M5.5 8.5v7'),
    tableAdd: p('M12 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v7') + p('M3 9h18M9 3v18') + p('M18 15v6M15 18h6'),
    columnRight: r(3, 3, 9, 18, 2) + p('M7.5 3v18M15 12h7M18.5 8.5v7'),
    deleteRow: r(3, 4, 18, 9, 2) + p('M3 8.5h18') + p('m9.5 16.5 5 5M14.5 16.5l-5 5'),
    deleteColumn: r(4, 3, 9, 18, 2) + p('M8.5 3v18') + p('m16.5 9.5 5 5M21.5 9.5l-5 5'),
    sortAsc: p('M7 4v16M3 8l4-4 4 4') + p('M14 8h3M14 13h5M14 18h7'),
    sortDesc: p('M7 20V4M3 16l4 4 4-4') + p('M14 6h7M14 11h5M14 16h3'),
    sum: p('M18 7V4H6l6 8-6 8h12v-3'),
    fx: p('M10 20c2 0 2.5-1.5 3-4l2-9c.5-2.5 1-4 3-4M9 10h8') + p('m14 14 6 6M20 14l-6 6'),
    filter: p('M3 4h18l-7 8.5V19l-4 2v-8.5z'),
    fillColour: p('m19 11-8-8-8.5 8.5a2 2 0 0 0 0 2.8l5.2 5.2a2 2 0 0 0 2.8 0zM5 2l5 5M2 13h15') + p('M22 20a2 2 0 1 1-4 0c0-1.6 2-3.5 2-3.5s2 1.9 2 3.5z'),
    textColour: p('m5 16 7-13 7 13M8 11h8') + p('M3 21h18', 'stroke-width="3"'),
    percent: p('M19 5 5 19') + c(6.5, 6.5, 2.5) + c(17.5, 17.5, 2.5),
    currency: p('M12 2v20M17 5.5H9.5a3.5 3.5 0 0 0 0 7h5a3.5 3.5 0 0 1 0 7H6'),
    decimalMore: p('M4 17h.01M8 7v10M8 7a2.5 2.5 0 0 1 5 0v10a2.5 2.5 0 0 1-5 0') + p('M16 12h6M19 9v6'),
    decimalLess: p('M4 17h.01M8 7v10M8 7a2.5 2.5 0 0 1 5 0v10a2.5 2.5 0 0 1-5 0') + p('M16 12h6'),
    freeze: r(3, 3, 18, 18, 2) + p('M3 9h18M9 3v18', 'stroke-width="3"'),
    headings: r(3, 3, 18, 18, 2) + p('M3 9h18') + r(3, 3, 18, 6, 2, 'fill="currentColor" fill-opacity="0.15" stroke="none"'),
    gridlines: r(3, 3, 18, 18, 2) + p('M3 9h18M3 15h18M9 3v18M15 3v18', 'stroke-dasharray="2 2"'),
    formulaBar: r(2, 6, 20, 12, 2) + p('M7 15c1 0 1.3-.8 1.5-2l.5-3c.2-1.2.5-2 1.5-2M6.5 11h4M13 12h6'),
    sheetAdd: r(3, 3, 18, 18, 2) + p('M3 9h18M9 3v6') + p('M15 13v6M12 16h6'),
    csvExport: DOC + p('M8 13h8M8 17h5M12 13v7', 'stroke-opacity="0.55"') + p('m15 17 2 2 2-2'),
    xlsxExport: DOC + p('m8 12 4 6M12 12l-4 6M14 18h3'),
    goToEnd: p('M5 4l7 8-7 8M13 4l7 8-7 8'),
    commentAdd: p('M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z') + p('M12 7v6M9 10h6'),
    trackChanges: p('M12 20h9') + p('M16.5 3.5a2.1 2.1 0 0 1 3 3L8 18l-4 1 1-4z') + p('M3 22h2', 'stroke-dasharray="1 2"'),
    rejectChange: c(12, 12, 9) + p('m15 9-6 6M9 9l6 6'),
    acceptAll: p('m2 12 5 5 9-10M11 15l2 2 9-10'),
    rejectAll: p('M18 6 6 18M6 6l12 12') + r(2, 2, 20, 20, 3, 'stroke-opacity="0.45"'),
    comments: p('M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z') + p('M7 8h10M7 12h6')
  };

  var ICONS = {};
  Object.keys(GLYPHS).forEach(function (name) { ICONS[name] = OPEN + GLYPHS[name] + CLOSE; });

  // Turns a button into an icon button; its tooltip and accessible name take the fuller title.
  function apply(id, name, options) {
    var element = document.getElementById(id);
    if (!element || !Object.prototype.hasOwnProperty.call(ICONS, name)) return;
    var words = (element.textContent || '').trim();
    var title = element.getAttribute('title');
    var label = title !== null ? title : words;
    if (title === null) element.setAttribute('title', label);
    element.setAttribute('aria-label', label);
    element.innerHTML = ICONS[name];
    if (options && options.keepText) {
      var span = document.createElement('span');
      span.textContent = words || label;
      element.appendChild(span);
      element.classList.add('with-label');
    }
    element.classList.add('ribbon-icon-btn');
  }

  // An element with a class and a text; the text only ever goes in as text.
  function element(tag, className, text) {
    var made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined && text !== null) made.textContent = String(text);
    return made;
  }

  // A fresh icon element, or null for a name the set lacks.
  function node(name) {
    if (!Object.prototype.hasOwnProperty.call(ICONS, name)) return null;
    var template = document.createElement('template');
    template.innerHTML = ICONS[name];
    return template.content.firstElementChild;
  }

  var api = { ICONS: ICONS, apply: apply, element: element, node: node };
  window.ShellIcons = api;
  window.Icons = api;
})();
