// map.js: draws GeoPackage layers on one canvas, with no map library.
//
// The program sends each layer already decoded (read_layer: features of points, lines and
// polygon rings in the layer's own coordinates); this script only puts those numbers on the
// screen, moves and zooms them, draws labels, categories, a selection, a measured path and
// basemap tiles under them, and tells its owner what lies under the pointer. It publishes one
// global, TenoMap; the page's map view makes one map object with TenoMap.create and drives it.
//
// Two things keep it quick on a layer of hundreds of thousands of shapes: each shape's bounding
// box is worked out once (again only when the projection changes) so shapes off screen cost one
// comparison, and while the view moves the last picture is moved and scaled as it is, by a CSS
// transform; the real redraw waits until the movement has stopped for SETTLE_MS. Drawing leaves
// out what cannot show: vertices closer than DECIMATE px to the last one, and shapes under TINY px
// become one small square.
//
// TenoMap.geo holds the pure mathematics (the view transform: world and screen, fit, zoom, pan,
// the moved picture and the view kept across a change of projection; Web Mercator, tiles, hit
// geometry, label boxes, ground distances and areas, readout texts); it touches no DOM, so the
// page and the tests use it directly. Picking (pick), measuring (measureClick, measureDouble), the
// basemap's tiles (tileSet), the layers (makeLayer, applyStyle, reproject) and their drawing
// (layerPainter: shapes in their styles or categories, labels, the selection and the measured
// path) are parts of their own beside create, which keeps one map's state and hands them the
// layers, the path and the view.
var TenoMap = (function () {
  'use strict';

  var PALETTE = ['#2f8f5b', '#d9622b', '#2d6fd1', '#b8860b', '#8e44ad', '#c0392b', '#16a085'];
  var OTHER = '#9aa0a6';

  // Hosts are ours to choose; the page's content-security policy allows exactly these three.
  var BASEMAPS = [
    { id: 'osm', name: 'OpenStreetMap', url: 'https://tile.openstreetmap.org/{z}/{x}/{y}.png',
      attribution: '© OpenStreetMap contributors', max: 19 },
    { id: 'opentopomap', name: 'OpenTopoMap', url: 'https://tile.opentopomap.org/{z}/{x}/{y}.png',
      attribution: '© OpenStreetMap contributors, SRTM · style © OpenTopoMap (CC-BY-SA)', max: 17 },
    { id: 'esri-imagery', name: 'Esri World Imagery',
      url: 'https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}',
      attribution: 'Tiles © Esri, Maxar, Earthstar Geographics', max: 19 },
  ];

  var POINT_RADIUS = 3.5;
  var SELECTED_RADIUS = 5.5;
  var POINT_SLACK = POINT_RADIUS + 3;
  var EDGE_SLACK = 4;
  var SETTLE_MS = 140;
  var LABEL_CAP = 800;
  var LABEL_FONT = '11px system-ui, sans-serif';
  var LABEL_GAP = 7.5;
  var TILE_SIZE = 256;
  var TILE_VIEW_CAP = 400;
  var TILE_CACHE_CAP = 600;
  var MERCATOR_RADIUS = 6378137;
  var LATITUDE_LIMIT = 85.05112878;
  var MEAN_RADIUS = 6371008.8;
  var METRES_PER_DEGREE = 111320;
  var CSS_PIXEL_METRES = 0.0254 / 96;
  var CLICK_SLOP = 4;
  var DECIMATE = 0.7;
  var TINY = 3;
  var CLOSE_SLOP = 8;
  var HEX_COLOUR = /^#[0-9a-f]{6}$/i;

  // "#rrggbb" as [r, g, b].
  function hexRgb(hex) {
    var n = parseInt(hex.slice(1, 7), 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }

  // ---- Pure mathematics ------------------------------------------------------------------

  function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }

  // ---- The view transform ----------------------------------------------------------------

  // A view is {cx, cy, scale, aspect, width, height}: the world point at the canvas centre,
  // world units per CSS pixel along y, and how much narrower one x unit is than one y unit.
  function toScreen(view, x, y) {
    return [(x - view.cx) * view.aspect / view.scale + view.width / 2,
      view.height / 2 - (y - view.cy) / view.scale];
  }

  function toWorld(view, sx, sy) {
    return [view.cx + (sx - view.width / 2) * view.scale / view.aspect,
      view.cy - (sy - view.height / 2) * view.scale];
  }

  // The world rectangle [minx, miny, maxx, maxy] that the canvas shows.
  function visibleRect(view) {
    var hx = view.width / 2 * view.scale / view.aspect;
    var hy = view.height / 2 * view.scale;
    return [view.cx - hx, view.cy - hy, view.cx + hx, view.cy + hy];
  }

  // Centre and scale that show the extent with a small margin; null without an extent.
  function fitView(extent, aspect, width, height) {
    if (!extent || extent.length !== 4 || !extent.every(isFinite)) return null;
    var w = extent[2] - extent[0];
    var h = extent[3] - extent[1];
    var cx = (extent[0] + extent[2]) / 2;
    var cy = (extent[1] + extent[3]) / 2;
    if (w === 0 && h === 0) return { cx: cx, cy: cy, scale: 1e-4 };
    var scale = Math.max(Math.max(w, 1e-9) * aspect / Math.max(width, 1),
      Math.max(h, 1e-9) / Math.max(height, 1)) * 1.08;
    return { cx: cx, cy: cy, scale: scale };
  }

  // The centre and scale of view v zoomed in by k (out for k under 1) about screen point p, the
  // canvas centre without one: the world point under p stays where it was.
  function zoomedView(v, k, p) {
    var at = p || [v.width / 2, v.height / 2];
    var w = toWorld(v, at[0], at[1]);
    var scale = v.scale / k;
    return {
      cx: w[0] - (at[0] - v.width / 2) * scale / v.aspect, cy: w[1] + (at[1] - v.height / 2) * scale, scale: scale,
    };
  }

  // The centre and scale of view v moved with the pointer by dx, dy CSS pixels.
  function pannedView(v, dx, dy) {
    return { cx: v.cx - dx * v.scale / v.aspect, cy: v.cy + dy * v.scale, scale: v.scale };
  }

  // The zoom of one wheel step: deltaY in pixels, lines (deltaMode 1) or pages of the given height
  // (2), 1.2 to each 100 px and at most twice either way.
  function wheelZoom(deltaY, deltaMode, height) {
    var dy = deltaY * (deltaMode === 1 ? 33 : deltaMode === 2 ? height : 1);
    return clamp(Math.pow(1.2, -dy / 100), 0.5, 2);
  }

  // The CSS transform (about the top left corner) that moves and scales the picture drawn in view
  // `before` to where it lies in view v.
  function pictureTransform(before, v) {
    var f = before.scale / v.scale;
    var tx = v.width / 2 - f * v.width / 2 + (before.cx - v.cx) * v.aspect / v.scale;
    var ty = v.height / 2 - f * v.height / 2 - (before.cy - v.cy) / v.scale;
    return 'translate(' + tx + 'px, ' + ty + 'px) scale(' + f + ')';
  }

  // Degrees [lon, lat] to Web Mercator metres, latitude clamped first.
  function toMercator(p) {
    var lat = clamp(p[1], -LATITUDE_LIMIT, LATITUDE_LIMIT) * Math.PI / 180;
    return [p[0] * Math.PI / 180 * MERCATOR_RADIUS,
      MERCATOR_RADIUS * Math.log(Math.tan(Math.PI / 4 + lat / 2))];
  }

  function fromMercator(p) {
    return [p[0] / MERCATOR_RADIUS * 180 / Math.PI,
      (2 * Math.atan(Math.exp(p[1] / MERCATOR_RADIUS)) - Math.PI / 2) * 180 / Math.PI];
  }

  // A point drawn under a projection ("none" or "mercator") in the layers' own degrees, and back.
  function toLonLat(projection, w) { return projection === 'mercator' ? fromMercator(w) : [w[0], w[1]]; }
  function fromLonLat(projection, g) { return projection === 'mercator' ? toMercator(g) : [g[0], g[1]]; }

  // View v under projection `from` as seen under `next`: the same place at the centre and the same
  // ground metres per pixel, with the aspect 1 under Web Mercator and degreeAspect in degrees.
  function reprojectedView(v, from, next, degreeAspect) {
    var centre = toLonLat(from, [v.cx, v.cy]);
    var cos = Math.cos(radians(clamp(centre[1], -LATITUDE_LIMIT, LATITUDE_LIMIT)));
    var mpp = from === 'mercator' ? v.scale * cos : v.scale * METRES_PER_DEGREE;
    var back = fromLonLat(next, centre);
    return {
      cx: back[0], cy: back[1], aspect: next === 'mercator' ? 1 : degreeAspect,
      scale: next === 'mercator' ? mpp / Math.max(cos, 1e-6) : mpp / METRES_PER_DEGREE,
    };
  }

  // ---- Tiles, shapes and measures --------------------------------------------------------

  function tileZoom(scale, max) {
    var z = Math.round(Math.log2(2 * Math.PI * MERCATOR_RADIUS / (TILE_SIZE * scale)));
    return clamp(isFinite(z) ? z : 0, 0, max);
  }

  // The tiles of zoom z that cover a Web Mercator rectangle, clamped to the 2^z grid.
  function tileRange(rect, z) {
    var n = Math.pow(2, z);
    var half = Math.PI * MERCATOR_RADIUS;
    var size = 2 * half / n;
    var x0 = clamp(Math.floor((rect[0] + half) / size), 0, n - 1);
    var x1 = clamp(Math.floor((rect[2] + half) / size), 0, n - 1);
    var y0 = clamp(Math.floor((half - rect[3]) / size), 0, n - 1);
    var y1 = clamp(Math.floor((half - rect[1]) / size), 0, n - 1);
    return { z: z, x0: x0, x1: x1, y0: y0, y1: y1, count: (x1 - x0 + 1) * (y1 - y0 + 1), size: size };
  }

  // Only the integers z, x and y ever reach a tile address.
  function tileUrl(basemap, z, x, y) {
    return basemap.url.replace('{z}', String(z | 0)).replace('{x}', String(x | 0)).replace('{y}', String(y | 0));
  }

  // Even-odd rule over every ring; a ring is a flat list x0, y0, x1, y1, ...
  function insideRings(x, y, rings) {
    var inside = false;
    for (var r = 0; r < rings.length; r++) {
      var ring = rings[r];
      var n = ring.length;
      for (var i = 0, j = n - 2; i < n; j = i, i += 2) {
        var yi = ring[i + 1];
        var yj = ring[j + 1];
        if ((yi > y) !== (yj > y) && x < (ring[j] - ring[i]) * (y - yi) / (yj - yi) + ring[i]) inside = !inside;
      }
    }
    return inside;
  }

  // A point inside a polygon's rings for its label: the middle of the outer ring's box when that
  // is inside (not in a hole), else the middle of the widest inside run along a few lines across
  // (at heights unlikely to pass exactly through a vertex).
  var RUNS_AT = [0.5, 0.29, 0.71, 0.13, 0.87];

  function interiorPoint(rings) {
    var outer = rings[0];
    if (!outer || outer.length < 6) return null;
    var box = partsBox([outer]);
    if (!box) return null;
    var cx = (box[0] + box[2]) / 2;
    var cy = (box[1] + box[3]) / 2;
    if (insideRings(cx, cy, rings)) return [cx, cy];
    var best = null;
    var widest = 0;
    for (var f = 0; f < RUNS_AT.length; f++) {
      var y = box[1] + (box[3] - box[1]) * RUNS_AT[f];
      var xs = [];
      for (var r = 0; r < rings.length; r++) {
        var ring = rings[r];
        for (var i = 0, j = ring.length - 2; i < ring.length; j = i, i += 2) {
          var yi = ring[i + 1];
          var yj = ring[j + 1];
          if ((yi > y) !== (yj > y)) xs.push((ring[j] - ring[i]) * (y - yi) / (yj - yi) + ring[i]);
        }
      }
      xs.sort(function (a, b) { return a - b; });
      for (var k = 0; k + 1 < xs.length; k += 2) {
        if (xs[k + 1] - xs[k] > widest) {
          widest = xs[k + 1] - xs[k];
          best = [(xs[k] + xs[k + 1]) / 2, y];
        }
      }
    }
    return best || [cx, cy];
  }

  // Distance from p to the segment a-b, with x distances multiplied by the aspect.
  function segmentDistance(px, py, ax, ay, bx, by, aspect) {
    var k = aspect || 1;
    var dx = (bx - ax) * k;
    var dy = by - ay;
    var qx = (px - ax) * k;
    var qy = py - ay;
    var len = dx * dx + dy * dy;
    var t = len > 0 ? clamp((qx * dx + qy * dy) / len, 0, 1) : 0;
    var ex = qx - t * dx;
    var ey = qy - t * dy;
    return Math.sqrt(ex * ex + ey * ey);
  }

  function overlaps(a, b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
  }

  // A label box fits when it lies wholly on the canvas and overlaps no box placed before it.
  function labelFits(box, placed, width, height) {
    if (box[0] < 0 || box[1] < 0 || box[2] > width || box[3] > height) return false;
    for (var i = 0; i < placed.length; i++) if (overlaps(box, placed[i])) return false;
    return true;
  }

  function radians(d) { return d * Math.PI / 180; }

  // Great-circle distance in metres between two [lon, lat] points in degrees.
  function haversine(a, b) {
    var p1 = radians(a[1]);
    var p2 = radians(b[1]);
    var dp = p2 - p1;
    var dl = radians(b[0] - a[0]);
    var h = Math.sin(dp / 2) * Math.sin(dp / 2) + Math.cos(p1) * Math.cos(p2) * Math.sin(dl / 2) * Math.sin(dl / 2);
    return 2 * MEAN_RADIUS * Math.asin(Math.min(1, Math.sqrt(h)));
  }

  // Area in square metres of a closed path of [lon, lat] degrees on the mean sphere.
  function sphericalArea(points) {
    var n = points.length;
    if (n < 3) return 0;
    var sum = 0;
    for (var i = 0; i < n; i++) {
      var a = points[i];
      var b = points[(i + 1) % n];
      sum += radians(b[0] - a[0]) * (2 + Math.sin(radians(a[1])) + Math.sin(radians(b[1])));
    }
    return Math.abs(sum) * MEAN_RADIUS * MEAN_RADIUS / 2;
  }

  // Planar area of a closed path of [x, y] points.
  function shoelace(points) {
    var n = points.length;
    var sum = 0;
    for (var i = 0; i < n; i++) {
      var a = points[i];
      var b = points[(i + 1) % n];
      sum += a[0] * b[1] - b[0] * a[1];
    }
    return Math.abs(sum) / 2;
  }

  // Metres in one unit of a coordinate system, by its unit name; null when unknown.
  function metresPerUnit(units) {
    switch (units) {
    case 'metre': return 1;
    case 'degree': return METRES_PER_DEGREE;
    case 'US survey foot': return 1200 / 3937;
    case 'foot': case 'Foot': case 'international foot': return 0.3048;
    default: return null;
    }
  }

  var grouping = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });
  function grouped(n) { return grouping.format(n); }

  function lengthText(m) {
    if (m < 1000) return Math.round(m) + ' m';
    if (m < 100000) return (m / 1000).toFixed(2) + ' km';
    return grouped(Math.round(m / 1000)) + ' km';
  }

  function areaText(m2) {
    if (m2 < 1e6) return grouped(Math.round(m2)) + ' m²';
    if (m2 < 1e8) return (m2 / 1e6).toFixed(2) + ' km²';
    return grouped(Math.round(m2 / 1e6)) + ' km²';
  }

  // The readout of a measured path in the layers' own coordinates; null hides it.
  function measureText(points, closed, units) {
    if (!points.length) return null;
    if (points.length === 1) return 'Click the next point.';
    var unit = metresPerUnit(units);
    if (unit === null) return 'This file does not say what its units are, so nothing can be measured.';
    var degrees = units === 'degree';
    var step = function (a, b) {
      return degrees ? haversine(a, b) : Math.hypot(b[0] - a[0], b[1] - a[1]) * unit;
    };
    var length = 0;
    for (var i = 1; i < points.length; i++) length += step(points[i - 1], points[i]);
    if (!closed) return 'Distance ' + lengthText(length);
    length += step(points[points.length - 1], points[0]);
    var area = degrees ? sphericalArea(points) : shoelace(points) * unit * unit;
    return 'Area ' + areaText(area) + ' · perimeter ' + lengthText(length);
  }

  // Web Mercator's metres are ground metres only at the equator (1/cos(latitude) long elsewhere),
  // so a layer stored in it is measured on the ground through degrees. The program says which
  // system is Web Mercator, under whatever code; srs id 3857 is taken as such without a word.
  function isWebMercator(crs) { return !!crs && (crs.mercator === true || crs.id === 3857); }

  // The readout of a measured path in a system {id, units, mercator}: Web Mercator through
  // degrees, any other system by its own units.
  function groundMeasureText(points, closed, crs) {
    if (isWebMercator(crs)) return measureText(points.map(fromMercator), closed, 'degree');
    return measureText(points, closed, crs ? crs.units : null);
  }

  // Ground metres per CSS pixel at the view's centre; null when the units are unknown or the scale
  // is not positive. Under Web Mercator (a basemap's projection, or layers stored in it) a pixel
  // holds scale · cos(latitude) metres.
  function groundMetresPerPixel(view, units, mercator) {
    if (!(view.scale > 0)) return null;
    if (mercator) return view.scale * Math.cos(radians(fromMercator([view.cx, view.cy])[1]));
    var unit = metresPerUnit(units);
    return unit === null ? null : view.scale * unit;
  }

  // The scale bar for a ground length per CSS pixel: the round distance shown and its width.
  function scaleBar(metresPerPixel) {
    if (!(metresPerPixel > 0) || !isFinite(metresPerPixel)) return null;
    var target = 100 * metresPerPixel;
    var p = Math.pow(10, Math.floor(Math.log10(target)));
    var metres = 5 * p <= target ? 5 * p : 2 * p <= target ? 2 * p : p;
    var text;
    if (metres >= 1000) text = grouped(metres / 1000) + ' km';
    else if (metres >= 1) text = grouped(metres) + ' m';
    else text = Number(metres.toPrecision(1)) + ' m';
    return { metres: metres, pixels: Math.round(metres / metresPerPixel), text: text };
  }

  // The 1:N of a ground length per CSS pixel.
  function scaleDenominator(metresPerPixel) {
    return Math.round(metresPerPixel / CSS_PIXEL_METRES);
  }

  // The box [minx, miny, maxx, maxy] grown to hold x, y; a new one from null.
  function widen(box, x, y) {
    if (!box) return [x, y, x, y];
    if (x < box[0]) box[0] = x;
    if (y < box[1]) box[1] = y;
    if (x > box[2]) box[2] = x;
    if (y > box[3]) box[3] = y;
    return box;
  }

  // Bounding box of flat parts, or null when they hold no point.
  function partsBox(parts) {
    var box = null;
    for (var p = 0; p < parts.length; p++) {
      var f = parts[p];
      for (var i = 0; i < f.length; i += 2) box = widen(box, f[i], f[i + 1]);
    }
    return box;
  }

  function unionBox(a, b) {
    if (!a) return b ? b.slice() : null;
    if (!b) return a.slice();
    return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
  }

  // A layer's features as received ([fid, [{kind, parts}]], a part a list of [x, y], a coordinate
  // possibly null) packed for drawing: every point of the layer in one array `xy` (x0, y0, x1, ...),
  // `ends` the end in it of each part (a part starts where the one before it ends), and one shape
  // per entry of a feature's shape list: {kind, fid, first, last (its parts are ends[first] up to
  // ends[last]), box}. A point with a missing coordinate is left out; a shape without a point has
  // no box. Nothing of the received lists is kept.
  function packLayer(features) {
    var total = 0;
    var partCount = 0;
    var shapeCount = 0;
    var k;
    var j;
    var p;
    var list;
    for (k = 0; k < features.length; k++) {
      list = features[k] && features[k][1] || [];
      for (j = 0; j < list.length; j++) {
        var raw = list[j] && list[j].parts || [];
        shapeCount++;
        partCount += raw.length;
        for (p = 0; p < raw.length; p++) total += raw[p] ? raw[p].length : 0;
      }
    }
    var xy = new Float64Array(total * 2);
    var ends = new Uint32Array(partCount);
    var shapes = new Array(shapeCount);
    var n = 0;
    var part = 0;
    var si = 0;
    for (k = 0; k < features.length; k++) {
      list = features[k] && features[k][1] || [];
      var fid = features[k] ? features[k][0] : null;
      for (j = 0; j < list.length; j++) {
        var shape = list[j] || {};
        var parts = shape.parts || [];
        var first = part;
        var x0 = Infinity;
        var y0 = Infinity;
        var x1 = -Infinity;
        var y1 = -Infinity;
        for (p = 0; p < parts.length; p++) {
          var points = parts[p] || [];
          for (var i = 0; i < points.length; i++) {
            var pt = points[i];
            if (!pt) continue;
            var x = pt[0];
            var y = pt[1];
            if (typeof x !== 'number' || typeof y !== 'number' || !isFinite(x) || !isFinite(y)) continue;
            xy[n++] = x;
            xy[n++] = y;
            if (x < x0) x0 = x;
            if (x > x1) x1 = x;
            if (y < y0) y0 = y;
            if (y > y1) y1 = y;
          }
          ends[part++] = n;
        }
        shapes[si++] = { kind: shape.kind, fid: fid, first: first, last: part, box: x0 <= x1 ? [x0, y0, x1, y1] : null };
      }
    }
    return { xy: xy.length === n ? xy : xy.slice(0, n), ends: ends, shapes: shapes };
  }

  // The points of a packed layer mapped by project into a new array.
  function projectPoints(xy, project) {
    var out = new Float64Array(xy.length);
    for (var i = 0; i < xy.length; i += 2) {
      var q = project([xy[i], xy[i + 1]]);
      out[i] = q[0];
      out[i + 1] = q[1];
    }
    return out;
  }

  // Every packed shape's box made again from the points in xy.
  function boxShapes(xy, ends, shapes) {
    for (var k = 0; k < shapes.length; k++) {
      var s = shapes[k];
      var from = s.first > 0 ? ends[s.first - 1] : 0;
      var to = s.last > 0 ? ends[s.last - 1] : 0;
      var box = null;
      for (var i = from; i < to; i += 2) box = widen(box, xy[i], xy[i + 1]);
      s.box = box;
    }
  }

  // A packed shape's parts, each a view of the layer's array.
  function partsOf(xy, ends, shape) {
    var parts = [];
    for (var p = shape.first; p < shape.last; p++) parts.push(xy.subarray(p > 0 ? ends[p - 1] : 0, ends[p]));
    return parts;
  }

  var geo = {
    toScreen: toScreen, toWorld: toWorld, visibleRect: visibleRect, fitView: fitView,
    zoomedView: zoomedView, pannedView: pannedView, wheelZoom: wheelZoom, pictureTransform: pictureTransform,
    reprojectedView: reprojectedView,
    tileZoom: tileZoom, tileRange: tileRange, tileUrl: tileUrl,
    insideRings: insideRings, interiorPoint: interiorPoint, segmentDistance: segmentDistance, overlaps: overlaps, labelFits: labelFits,
    haversine: haversine, sphericalArea: sphericalArea, shoelace: shoelace,
    metresPerUnit: metresPerUnit, lengthText: lengthText, areaText: areaText, measureText: measureText,
    isWebMercator: isWebMercator, groundMeasureText: groundMeasureText, groundMetresPerPixel: groundMetresPerPixel,
    scaleBar: scaleBar, scaleDenominator: scaleDenominator, grouped: grouped,
    partsBox: partsBox, packLayer: packLayer, projectPoints: projectPoints, boxShapes: boxShapes, partsOf: partsOf,
  };

  // ---- Picking --------------------------------------------------------------------------

  // Whether shape s of a layer lies under the world point (x, y): a point within slack, an edge
  // within tol (both in world units, x scaled by aspect), or a polygon around it.
  function shapeUnder(layer, s, x, y, tol, slack, aspect) {
    var parts = partsOf(layer.xy, layer.ends, s);
    var p;
    var i;
    if (s.kind === 'point') {
      for (p = 0; p < parts.length; p++) {
        var f = parts[p];
        if (f.length >= 2 && Math.hypot((f[0] - x) * aspect, f[1] - y) <= slack) return true;
      }
      return false;
    }
    if (s.kind === 'polygon' && insideRings(x, y, parts)) return true;
    for (p = 0; p < parts.length; p++) {
      var g = parts[p];
      if (g.length === 2 && Math.hypot((g[0] - x) * aspect, g[1] - y) <= tol) return true;
      for (i = 2; i < g.length; i += 2) {
        if (segmentDistance(x, y, g[i - 2], g[i - 1], g[i], g[i + 1], aspect) <= tol) return true;
      }
    }
    return false;
  }

  // The topmost shape of the visible layers under screen point (sx, sy) of view v, as
  // {layer, fid}, or null.
  function pick(layers, v, sx, sy) {
    var w = toWorld(v, sx, sy);
    var x = w[0];
    var y = w[1];
    var tol = EDGE_SLACK * v.scale;
    var slack = POINT_SLACK * v.scale;
    for (var i = layers.length - 1; i >= 0; i--) {
      var layer = layers[i];
      if (!layer.visible) continue;
      for (var k = layer.shapes.length - 1; k >= 0; k--) {
        var s = layer.shapes[k];
        var b = s.box;
        if (!b) continue;
        var reach = s.kind === 'point' ? slack : tol;
        var rx = reach / v.aspect;
        if (x < b[0] - rx || x > b[2] + rx || y < b[1] - reach || y > b[3] + reach) continue;
        if (shapeUnder(layer, s, x, y, tol, slack, v.aspect)) return { layer: layer.name, fid: s.fid };
      }
    }
    return null;
  }

  // ---- Measuring ------------------------------------------------------------------------

  // A click at screen point (sx, sy) of view v on the measured path m; answers the path. The
  // click after a finished path starts a new one; one within CLOSE_SLOP of the first of three or
  // more points closes it.
  function measureClick(m, v, sx, sy) {
    if (m.closed || m.finished) m = { points: [], closed: false, finished: false };
    var pts = m.points;
    var first = pts.length ? toScreen(v, pts[0][0], pts[0][1]) : null;
    if (pts.length >= 3 && Math.hypot(first[0] - sx, first[1] - sy) <= CLOSE_SLOP) {
      m.closed = true;
      m.finished = true;
    } else {
      pts.push(toWorld(v, sx, sy));
    }
    return m;
  }

  // A double click ends the measured path m; its second click, which put a point on the one
  // before, is taken back. Answers the path.
  function measureDouble(m, v) {
    var pts = m.points;
    if (pts.length >= 2) {
      var a = toScreen(v, pts[pts.length - 1][0], pts[pts.length - 1][1]);
      var b = toScreen(v, pts[pts.length - 2][0], pts[pts.length - 2][1]);
      if (Math.hypot(a[0] - b[0], a[1] - b[1]) <= CLICK_SLOP) pts.pop();
    }
    m.finished = true;
    return m;
  }

  // ---- Tiles ----------------------------------------------------------------------------

  // A basemap's tiles: asked for as views need them, the last TILE_CACHE_CAP kept, and drawn once
  // loaded; loaded() is called as each one arrives.
  function tileSet(loaded) {
    var tiles = new Map();

    function ask(basemap, z, x, y) {
      var key = basemap.id + '/' + z + '/' + x + '/' + y;
      var tile = tiles.get(key);
      if (tile) return tile;
      var image = new Image();
      tile = { image: image, loaded: false, failed: false };
      image.onload = function () { tile.loaded = true; loaded(); };
      image.onerror = function () { tile.failed = true; };
      image.src = tileUrl(basemap, z, x, y);
      tiles.set(key, tile);
      if (tiles.size > TILE_CACHE_CAP) {
        var oldest = tiles.keys().next().value;
        var gone = tiles.get(oldest);
        gone.image.onload = gone.image.onerror = null;
        tiles.delete(oldest);
      }
      return tile;
    }

    // Draws the basemap's loaded tiles over rect (world units) of view v and asks for the rest.
    function draw(ctx, v, rect, basemap) {
      var z = tileZoom(v.scale, basemap.max);
      var range = tileRange(rect, z);
      if (range.count > TILE_VIEW_CAP) return;
      var half = Math.PI * MERCATOR_RADIUS;
      for (var y = range.y0; y <= range.y1; y++) {
        for (var x = range.x0; x <= range.x1; x++) {
          var tile = ask(basemap, z, x, y);
          if (!tile.loaded) continue;
          var a = toScreen(v, -half + x * range.size, half - y * range.size);
          var b = toScreen(v, -half + (x + 1) * range.size, half - (y + 1) * range.size);
          var sx = Math.floor(a[0]);
          var sy = Math.floor(a[1]);
          ctx.drawImage(tile.image, sx, sy, Math.ceil(b[0]) - sx, Math.ceil(b[1]) - sy);
        }
      }
    }

    return { draw: draw, count: function () { return tiles.size; } };
  }

  // ---- Layers ---------------------------------------------------------------------------

  // A layer: its name, colour, style {fill, stroke, width, opacity} and visibility, its packed
  // points (xy, and raw before projection), ends and shapes, its extent, and optional classes and
  // labels by fid.

  // The i-th layer of a setLayers list: its colour, style and visibility, and its geometry packed.
  function makeLayer(item, i, projection) {
    var colour = item.colour || PALETTE[i % PALETTE.length];
    var style = { fill: colour, stroke: colour, width: 1.2, opacity: 0.35 };
    var layer = {
      name: item.name, colour: colour, style: style, visible: item.visible !== false,
      raw: null, xy: null, ends: null, shapes: null, ownExtent: null, classes: null, labels: null, extent: null,
    };
    packGeometry(layer, item.geometry, projection);
    layer.extent = layerExtent(layer, projection);
    applyStyle(layer, item.style || {});
    return layer;
  }

  // The layer's shapes and points from its geometry, projected when the map is. The received
  // lists are not kept: only the packed numbers and the extent stay.
  function packGeometry(layer, geometry, projection) {
    var packed = packLayer(geometry && geometry.features || []);
    layer.raw = packed.xy;
    layer.xy = packed.xy;
    layer.ends = packed.ends;
    layer.shapes = packed.shapes;
    layer.ownExtent = geometry && geometry.extent ? geometry.extent.slice() : null;
    if (projection === 'mercator') {
      layer.xy = projectPoints(layer.raw, toMercator);
      boxShapes(layer.xy, layer.ends, layer.shapes);
    }
  }

  function layerExtent(layer, projection) {
    if (projection === 'none') return layer.ownExtent ? layer.ownExtent.slice() : null;
    var box = null;
    layer.shapes.forEach(function (s) { box = unionBox(box, s.box); });
    return box;
  }

  function reproject(layers, projection) {
    layers.forEach(function (layer) {
      layer.xy = projection === 'mercator' ? projectPoints(layer.raw, toMercator) : layer.raw;
      boxShapes(layer.xy, layer.ends, layer.shapes);
      layer.extent = layerExtent(layer, projection);
    });
  }

  function findLayer(layers, name) {
    for (var i = 0; i < layers.length; i++) if (layers[i].name === name) return layers[i];
    return null;
  }

  function applyStyle(layer, change) {
    var s = layer.style;
    if (typeof change.fill === 'string' && HEX_COLOUR.test(change.fill)) s.fill = change.fill.toLowerCase();
    if (typeof change.stroke === 'string' && HEX_COLOUR.test(change.stroke)) s.stroke = change.stroke.toLowerCase();
    if ('width' in change) {
      var w = Number(change.width);
      s.width = clamp(isNaN(w) ? 0 : w, 0, 12);
    }
    if ('opacity' in change) {
      var o = Number(change.opacity);
      s.opacity = clamp(isNaN(o) ? 0 : o, 0, 1);
    }
  }

  // ---- Layer drawing --------------------------------------------------------------------

  function cssColour(element, name, fallback) {
    var v = getComputedStyle(element).getPropertyValue(name).trim();
    return v || fallback;
  }

  function boxVisible(box, rect) {
    return box && box[0] <= rect[2] && box[2] >= rect[0] && box[1] <= rect[3] && box[3] >= rect[1];
  }

  function isTiny(box, kx, ky) {
    return (box[2] - box[0]) * kx < TINY && (box[3] - box[1]) * ky < TINY;
  }

  function labelAnchor(layer, shape) {
    var parts = partsOf(layer.xy, layer.ends, shape);
    var f;
    if (shape.kind === 'point') {
      f = parts[0];
      return f && f.length >= 2 ? [f[0], f[1]] : null;
    }
    if (shape.kind === 'line') {
      var best = null;
      var longest = -1;
      for (var p = 0; p < parts.length; p++) {
        var part = parts[p];
        var length = 0;
        for (var i = 2; i < part.length; i += 2) length += Math.hypot(part[i] - part[i - 2], part[i + 1] - part[i - 1]);
        if (length > longest) { longest = length; best = part; }
      }
      if (!best || best.length < 2) return null;
      var mid = Math.floor(best.length / 4) * 2;
      return [best[mid], best[mid + 1]];
    }
    return interiorPoint(parts);
  }

  // The boxes, in the host's pixels, of the elements that float over the map (its buttons): a
  // label under one could not be read.
  function floatingBoxes(host, elements) {
    if (!elements.length) return [];
    var origin = host.getBoundingClientRect();
    return elements.filter(function (e) { return e.getClientRects().length > 0; }).map(function (e) {
      var r = e.getBoundingClientRect();
      return [r.left - origin.left, r.top - origin.top, r.right - origin.left, r.bottom - origin.top];
    });
  }

  // Draws on one canvas's context, in the view v it is handed ({cx, cy, scale, aspect, width,
  // height}) at device pixel ratio `ratio`: a layer's shapes in its style or categories, the
  // layers' labels, a selection and a measured path, in the theme colours of host. It keeps only
  // the sheet its tiny shapes are set on.
  function layerPainter(host, ctx) {
    var canvas = ctx.canvas;
    var dotSheet = null;
    var dotAt = [0, 0, 0, 0];

    // Adds a shape's parts to the current path in screen coordinates. A vertex within
    // DECIMATE px of the last one drawn adds nothing visible and is left out (never a part's last).
    function tracePath(v, layer, shape, kx, ky, ox, oy, close) {
      var f = layer.xy;
      var ends = layer.ends;
      var cx = v.cx;
      var cy = v.cy;
      for (var p = shape.first; p < shape.last; p++) {
        var start = p > 0 ? ends[p - 1] : 0;
        var n = ends[p];
        if (n - start < 2) continue;
        var lx = (f[start] - cx) * kx + ox;
        var ly = oy - (f[start + 1] - cy) * ky;
        ctx.moveTo(lx, ly);
        var last = n - 2;
        for (var i = start + 2; i < n; i += 2) {
          var x = (f[i] - cx) * kx + ox;
          var y = oy - (f[i + 1] - cy) * ky;
          if (i !== last && x - lx < DECIMATE && lx - x < DECIMATE && y - ly < DECIMATE && ly - y < DECIMATE) continue;
          ctx.lineTo(x, y);
          lx = x;
          ly = y;
        }
        if (close) ctx.closePath();
      }
    }

    function traceDiscs(v, layer, shape, radius, kx, ky, ox, oy) {
      var f = layer.xy;
      var ends = layer.ends;
      for (var p = shape.first; p < shape.last; p++) {
        var start = p > 0 ? ends[p - 1] : 0;
        if (ends[p] - start < 2) continue;
        var x = (f[start] - v.cx) * kx + ox;
        var y = oy - (f[start + 1] - v.cy) * ky;
        ctx.moveTo(x + radius, y);
        ctx.arc(x, y, radius, 0, 2 * Math.PI);
      }
    }

    // A tiny shape's box in device pixels [left, top, right, bottom]: at least the line width
    // across (and one pixel), centred where the shape is, on whole pixels.
    function dotBox(v, ratio, box, kx, ky, ox, oy, lineWidth) {
      var w = Math.max((box[2] - box[0]) * kx + lineWidth, 1);
      var h = Math.max((box[3] - box[1]) * ky + lineWidth, 1);
      var x = ((box[0] + box[2]) / 2 - v.cx) * kx + ox;
      var y = oy - ((box[1] + box[3]) / 2 - v.cy) * ky;
      var left = Math.round((x - w / 2) * ratio);
      var top = Math.round((y - h / 2) * ratio);
      dotAt[0] = left;
      dotAt[1] = top;
      dotAt[2] = Math.max(Math.round((x + w / 2) * ratio), left + 1);
      dotAt[3] = Math.max(Math.round((y + h / 2) * ratio), top + 1);
      return dotAt;
    }

    function traceDot(v, ratio, box, kx, ky, ox, oy, lineWidth) {
      var d = dotBox(v, ratio, box, kx, ky, ox, oy, lineWidth);
      ctx.rect(d[0] / ratio, d[1] / ratio, (d[2] - d[0]) / ratio, (d[3] - d[1]) / ratio);
    }

    // One colour's tiny shapes are set as pixels into a transparent sheet the canvas's size, and
    // the part of it they touched is laid over the picture in one step: the rasteriser takes tens
    // of thousands of small squares far more slowly as a path, most of all where they pile up on
    // the same pixels. The sheet is kept clear between uses.
    function dotSheetFor() {
      var w = canvas.width;
      var h = canvas.height;
      if (!dotSheet || dotSheet.canvas.width !== w || dotSheet.canvas.height !== h) {
        var c = document.createElement('canvas');
        c.width = w;
        c.height = h;
        dotSheet = { canvas: c, ctx: c.getContext('2d'), image: new ImageData(w, h), x0: w, y0: h, x1: 0, y1: 0 };
      }
      return dotSheet;
    }

    function setDot(sheet, d, rgb) {
      var pixels = sheet.image.data;
      var w = canvas.width;
      var x0 = Math.max(d[0], 0);
      var x1 = Math.min(d[2], w);
      var y0 = Math.max(d[1], 0);
      var y1 = Math.min(d[3], canvas.height);
      if (x0 >= x1 || y0 >= y1) return;
      for (var row = y0; row < y1; row++) {
        for (var at = (row * w + x0) * 4, end = (row * w + x1) * 4; at < end; at += 4) {
          pixels[at] = rgb[0];
          pixels[at + 1] = rgb[1];
          pixels[at + 2] = rgb[2];
          pixels[at + 3] = 255;
        }
      }
      if (x0 < sheet.x0) sheet.x0 = x0;
      if (y0 < sheet.y0) sheet.y0 = y0;
      if (x1 > sheet.x1) sheet.x1 = x1;
      if (y1 > sheet.y1) sheet.y1 = y1;
    }

    function laySheet(sheet) {
      if (sheet.x0 >= sheet.x1 || sheet.y0 >= sheet.y1) return;
      var x = sheet.x0;
      var y = sheet.y0;
      var w = sheet.x1 - x;
      var h = sheet.y1 - y;
      sheet.ctx.putImageData(sheet.image, 0, 0, x, y, w, h);
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.drawImage(sheet.canvas, x, y, w, h, x, y, w, h);
      ctx.restore();
      sheet.image.data.fill(0, y * sheet.canvas.width * 4, sheet.y1 * sheet.canvas.width * 4);
      sheet.x0 = sheet.canvas.width;
      sheet.y0 = sheet.canvas.height;
      sheet.x1 = 0;
      sheet.y1 = 0;
    }

    // Draws one layer's shapes inside rect; answers how many it drew.
    function drawLayer(layer, v, ratio, rect) {
      var drawn = 0;
      var style = layer.style;
      var kx = v.aspect / v.scale;
      var ky = 1 / v.scale;
      var ox = v.width / 2;
      var oy = v.height / 2;
      var shapes = layer.shapes;
      var classes = layer.classes;
      ctx.lineJoin = 'round';
      ctx.lineCap = 'round';
      ctx.lineWidth = style.width;
      if (classes) {
        // Each feature in its category colour: one path per shape.
        for (var c = 0; c < shapes.length; c++) {
          var s = shapes[c];
          if (!boxVisible(s.box, rect)) continue;
          drawn++;
          var colour = classes.get(s.fid) || OTHER;
          ctx.beginPath();
          if (s.kind === 'point') {
            traceDiscs(v, layer, s, POINT_RADIUS, kx, ky, ox, oy);
            ctx.globalAlpha = 1;
            ctx.fillStyle = colour;
            ctx.fill();
            continue;
          }
          if (isTiny(s.box, kx, ky)) {
            traceDot(v, ratio, s.box, kx, ky, ox, oy, style.width);
            ctx.globalAlpha = 1;
            ctx.fillStyle = colour;
            ctx.fill();
            continue;
          }
          tracePath(v, layer, s, kx, ky, ox, oy, s.kind === 'polygon');
          if (s.kind === 'polygon') {
            ctx.globalAlpha = style.opacity;
            ctx.fillStyle = colour;
            ctx.fill('evenodd');
          }
          ctx.globalAlpha = 1;
          if (style.width > 0) {
            ctx.strokeStyle = colour;
            ctx.stroke();
          }
        }
        ctx.globalAlpha = 1;
        return drawn;
      }
      // One colour for the layer: polygons fill one by one (the even-odd rule is per polygon),
      // then every outline and line goes out as one path, then every point as one path. A line or
      // polygon smaller than TINY px both ways is all outline at that size: it is drawn as one
      // small square of the outline colour, which looks the same and costs a fraction.
      var strokes = false;
      var points = false;
      var k;
      ctx.fillStyle = style.fill;
      ctx.globalAlpha = style.opacity;
      for (k = 0; k < shapes.length; k++) {
        var pg = shapes[k];
        if (pg.kind !== 'polygon' || !boxVisible(pg.box, rect) || isTiny(pg.box, kx, ky)) continue;
        ctx.beginPath();
        tracePath(v, layer, pg, kx, ky, ox, oy, true);
        ctx.fill('evenodd');
      }
      ctx.globalAlpha = 1;
      ctx.beginPath();
      for (k = 0; k < shapes.length; k++) {
        var ln = shapes[k];
        if (ln.kind === 'point' || !boxVisible(ln.box, rect)) continue;
        drawn++;
        if (isTiny(ln.box, kx, ky)) continue;
        strokes = true;
        tracePath(v, layer, ln, kx, ky, ox, oy, ln.kind === 'polygon');
      }
      if (strokes && style.width > 0) {
        ctx.strokeStyle = style.stroke;
        ctx.stroke();
      }
      var sheet = null;
      var dotColour = hexRgb(style.width > 0 ? style.stroke : style.fill);
      for (k = 0; k < shapes.length; k++) {
        var d = shapes[k];
        if (d.kind === 'point' || !boxVisible(d.box, rect) || !isTiny(d.box, kx, ky)) continue;
        if (!sheet) sheet = dotSheetFor();
        setDot(sheet, dotBox(v, ratio, d.box, kx, ky, ox, oy, style.width), dotColour);
      }
      if (sheet) laySheet(sheet);
      ctx.beginPath();
      for (k = 0; k < shapes.length; k++) {
        var pt = shapes[k];
        if (pt.kind !== 'point' || !boxVisible(pt.box, rect)) continue;
        drawn++;
        points = true;
        traceDiscs(v, layer, pt, POINT_RADIUS, kx, ky, ox, oy);
      }
      if (points) {
        ctx.fill();
        if (style.stroke !== style.fill && style.width > 0) {
          ctx.strokeStyle = style.stroke;
          ctx.stroke();
        }
      }
      return drawn;
    }

    // Draws the layers' labels inside rect, clear of the elements in clearOf; answers how many it
    // drew.
    function drawLabels(layers, v, rect, clearOf) {
      var labelled = 0;
      var any = layers.some(function (l) { return l.visible && l.labels && l.labels.size; });
      if (!any) return labelled;
      ctx.font = LABEL_FONT;
      ctx.textBaseline = 'middle';
      ctx.lineJoin = 'round';
      ctx.lineWidth = 3;
      var halo = cssColour(host, '--tsw-ui-surface', '#ffffff');
      var ink = cssColour(host, '--tsw-ui-text', '#1a1d24');
      var placed = floatingBoxes(host, clearOf);
      for (var i = layers.length - 1; i >= 0 && labelled < LABEL_CAP; i--) {
        var layer = layers[i];
        if (!layer.visible || !layer.labels || !layer.labels.size) continue;
        var done = new Set();
        for (var k = 0; k < layer.shapes.length && labelled < LABEL_CAP; k++) {
          var s = layer.shapes[k];
          if (done.has(s.fid)) continue;
          var text = layer.labels.get(s.fid);
          if (text === undefined || text === null || text === '') continue;
          text = String(text);
          if (!boxVisible(s.box, rect)) continue;
          var anchor = labelAnchor(layer, s);
          if (!anchor) continue;
          var at = toScreen(v, anchor[0], anchor[1]);
          var w = ctx.measureText(text).width;
          var tries = s.kind === 'point'
            ? [at[0] + LABEL_GAP, at[0] - LABEL_GAP - w]
            : [at[0] - w / 2];
          for (var t = 0; t < tries.length; t++) {
            var box = [tries[t] - 2, at[1] - 8, tries[t] + w + 2, at[1] + 8];
            if (!labelFits(box, placed, v.width, v.height)) continue;
            placed.push(box);
            done.add(s.fid);
            ctx.strokeStyle = halo;
            ctx.strokeText(text, tries[t], at[1]);
            ctx.fillStyle = ink;
            ctx.fillText(text, tries[t], at[1]);
            labelled++;
            break;
          }
        }
      }
      return labelled;
    }

    function accent() { return cssColour(host, '--tsw-ui-accent', '#7a35e8'); }

    function drawSelection(layers, selection, v, rect) {
      if (!selection.length) return;
      var colour = accent();
      var kx = v.aspect / v.scale;
      var ky = 1 / v.scale;
      var ox = v.width / 2;
      var oy = v.height / 2;
      ctx.lineWidth = 2.5;
      ctx.lineJoin = 'round';
      layers.forEach(function (layer) {
        if (!layer.visible) return;
        var fids = new Set();
        selection.forEach(function (p) { if (p.layer === layer.name) fids.add(p.fid); });
        if (!fids.size) return;
        layer.shapes.forEach(function (s) {
          if (!fids.has(s.fid) || !boxVisible(s.box, rect)) return;
          ctx.beginPath();
          ctx.fillStyle = colour;
          ctx.strokeStyle = colour;
          if (s.kind === 'point') {
            traceDiscs(v, layer, s, SELECTED_RADIUS, kx, ky, ox, oy);
            ctx.globalAlpha = 1;
            ctx.fill();
            return;
          }
          tracePath(v, layer, s, kx, ky, ox, oy, s.kind === 'polygon');
          if (s.kind === 'polygon') {
            ctx.globalAlpha = 0x4d / 255;
            ctx.fill('evenodd');
          }
          ctx.globalAlpha = 1;
          ctx.stroke();
        });
      });
      ctx.globalAlpha = 1;
    }

    function drawMeasurement(measurement, v) {
      var pts = measurement.points;
      if (!pts.length) return;
      var colour = accent();
      var screen = pts.map(function (p) { return toScreen(v, p[0], p[1]); });
      ctx.beginPath();
      screen.forEach(function (p, i) { if (i) ctx.lineTo(p[0], p[1]); else ctx.moveTo(p[0], p[1]); });
      if (measurement.closed) {
        ctx.closePath();
        ctx.globalAlpha = 0x26 / 255;
        ctx.fillStyle = colour;
        ctx.fill();
        ctx.globalAlpha = 1;
      }
      ctx.setLineDash([6, 4]);
      ctx.lineWidth = 2;
      ctx.strokeStyle = colour;
      ctx.stroke();
      ctx.setLineDash([]);
      ctx.lineWidth = 1.5;
      screen.forEach(function (p) {
        ctx.beginPath();
        ctx.arc(p[0], p[1], POINT_RADIUS, 0, 2 * Math.PI);
        ctx.fillStyle = '#ffffff';
        ctx.fill();
        ctx.stroke();
      });
    }

    return { layer: drawLayer, labels: drawLabels, selection: drawSelection, measurement: drawMeasurement };
  }

  // ---- The map object --------------------------------------------------------------------

  function asMap(byFid) {
    if (!byFid) return null;
    if (byFid instanceof Map) return new Map(byFid);
    var m = new Map();
    Object.keys(byFid).forEach(function (k) { m.set(Number(k), byFid[k]); });
    return m;
  }

  function create(host) {
    var canvas = document.createElement('canvas');
    canvas.className = 'map-canvas';
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', 'Map');
    canvas.dataset.mode = 'pan';
    host.appendChild(canvas);
    var ctx = canvas.getContext('2d');
    var paint = layerPainter(host, ctx);
    // The view of the picture on the canvas, which a gesture moves and scales as it is.
    var shownView = null;
    canvas.style.transformOrigin = '0 0';

    var width = 1;
    var height = 1;
    var ratio = 1;
    var view = { cx: 0, cy: 0, scale: 1, aspect: 1 };
    var degreeAspect = 1;
    var projection = 'none';
    var basemap = null;
    var tiles = tileSet(function () { if (!moving) schedule(); });
    var layers = [];
    var mode = 'pan';
    var selection = [];
    var measurement = { points: [], closed: false, finished: false };
    var drawn = 0;
    var labelled = 0;
    var labelsClearOf = [];
    var frame = 0;
    var settleTimer = 0;
    var moving = false;
    var drag = null;

    var map = {
      onchange: null, onpick: null, onhover: null, onmeasure: null,
    };

    function fullView() {
      return { cx: view.cx, cy: view.cy, scale: view.scale, aspect: view.aspect, width: width, height: height };
    }

    // Sizes the canvas to its host in device pixels; true when anything changed.
    function fitCanvas() {
      var w = Math.max(1, host.clientWidth);
      var h = Math.max(1, host.clientHeight);
      var r = window.devicePixelRatio || 1;
      var pw = Math.max(1, Math.round(w * r));
      var ph = Math.max(1, Math.round(h * r));
      var changed = w !== width || h !== height || r !== ratio || canvas.width !== pw || canvas.height !== ph;
      width = w;
      height = h;
      ratio = r;
      if (canvas.width !== pw || canvas.height !== ph) {
        canvas.width = pw;
        canvas.height = ph;
      }
      canvas.style.width = w + 'px';
      canvas.style.height = h + 'px';
      return changed;
    }

    // ---- Scheduling

    function schedule() {
      if (frame) return;
      frame = requestAnimationFrame(function () {
        frame = 0;
        if (moving) drawMoving();
        else fullRedraw();
      });
    }

    // A gesture step: the picture moves now; the sharp redraw follows once it settles.
    function gesture() {
      moving = true;
      clearTimeout(settleTimer);
      settleTimer = setTimeout(function () {
        settleTimer = 0;
        moving = false;
        schedule();
      }, SETTLE_MS);
      schedule();
    }

    // The moving picture: the last full picture, moved and scaled by the compositor to where the
    // view now is, so a pointer event costs no drawing at all.
    function drawMoving() {
      if (shownView) canvas.style.transform = pictureTransform(shownView, fullView());
    }

    // ---- Full redraw

    function fullRedraw() {
      if (frame) { cancelAnimationFrame(frame); frame = 0; }
      clearTimeout(settleTimer);
      settleTimer = 0;
      moving = false;
      fitCanvas();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      var v = fullView();
      var rect = visibleRect(v);
      if (basemap && projection === 'mercator') tiles.draw(ctx, v, rect, basemap);
      drawn = 0;
      for (var i = 0; i < layers.length; i++) if (layers[i].visible) drawn += paint.layer(layers[i], v, ratio, rect);
      labelled = paint.labels(layers, v, rect, labelsClearOf);
      paint.selection(layers, selection, v, rect);
      paint.measurement(measurement, v);
      shownView = { cx: view.cx, cy: view.cy, scale: view.scale };
      canvas.style.transform = '';
      if (map.onchange) map.onchange(map.view());
    }

    // Puts the view's centre and scale where `to` says.
    function moveView(to) {
      view.cx = to.cx;
      view.cy = to.cy;
      view.scale = to.scale;
    }

    function fitTo(extent) {
      fitCanvas();
      var fitted = fitView(extent, view.aspect, width, height);
      if (!fitted) return;
      moveView(fitted);
      schedule();
    }

    // ---- Measuring

    function reportMeasure() {
      if (map.onmeasure) map.onmeasure(measurement.points.slice(), measurement.closed);
      schedule();
    }

    // ---- Pointer, wheel and size

    // Relative to the host: the canvas itself is moved about while a gesture lasts.
    function localPoint(event) {
      var r = host.getBoundingClientRect();
      return [event.clientX - r.left, event.clientY - r.top];
    }

    host.addEventListener('pointerdown', function (event) {
      if (event.button !== 0) return;
      var at = localPoint(event);
      drag = { start: at, last: at, panning: mode === 'pan', id: event.pointerId };
      try { host.setPointerCapture(event.pointerId); } catch (e) { /* synthetic pointers cannot be captured */ }
      canvas.classList.add('dragging');
    });

    host.addEventListener('pointermove', function (event) {
      var at = localPoint(event);
      if (!drag) {
        if (map.onhover) map.onhover(toWorld(fullView(), at[0], at[1]));
        return;
      }
      // Outside Pan a press may be a click: the view holds still until the pointer has clearly left.
      if (!drag.panning && Math.hypot(at[0] - drag.start[0], at[1] - drag.start[1]) >= CLICK_SLOP) {
        drag.panning = true;
        drag.last = drag.start;
      }
      if (drag.panning) map.panBy(at[0] - drag.last[0], at[1] - drag.last[1]);
      drag.last = at;
    });

    function endDrag(event, cancelled) {
      if (!drag) return;
      var d = drag;
      drag = null;
      canvas.classList.remove('dragging');
      try { host.releasePointerCapture(d.id); } catch (e) { /* already released */ }
      if (cancelled || mode === 'pan') return;
      var at = localPoint(event);
      if (Math.hypot(at[0] - d.start[0], at[1] - d.start[1]) >= CLICK_SLOP) return;
      if (mode === 'measure') {
        measurement = measureClick(measurement, fullView(), at[0], at[1]);
        reportMeasure();
      } else if (map.onpick) {
        map.onpick(pick(layers, fullView(), at[0], at[1]), { shift: event.shiftKey, mode: mode });
      }
    }

    host.addEventListener('pointerup', function (event) { endDrag(event, false); });
    host.addEventListener('pointercancel', function (event) { endDrag(event, true); });
    host.addEventListener('pointerleave', function () {
      if (!drag && map.onhover) map.onhover(null);
    });

    host.addEventListener('wheel', function (event) {
      event.preventDefault();
      var k = wheelZoom(event.deltaY, event.deltaMode, height);
      if (k !== 1) map.zoomBy(k, localPoint(event));
    }, { passive: false });

    host.addEventListener('dblclick', function (event) {
      event.preventDefault();
      if (mode === 'measure') {
        measurement = measureDouble(measurement, fullView());
        reportMeasure();
      } else {
        map.zoomBy(2, localPoint(event));
      }
    });

    if (typeof ResizeObserver === 'function') {
      new ResizeObserver(function () {
        if (fitCanvas()) fullRedraw();
      }).observe(host);
    }
    window.addEventListener('resize', function () {
      if ((window.devicePixelRatio || 1) !== ratio && fitCanvas()) fullRedraw();
    });

    // ---- Methods

    map.redraw = function () { fullRedraw(); };

    map.fit = function (extent) { fitTo(extent); };

    map.fullExtent = function () {
      var box = null;
      layers.forEach(function (l) { if (l.visible) box = unionBox(box, l.extent); });
      fitTo(box);
    };

    map.zoomToLayer = function (name) {
      var layer = findLayer(layers, name);
      if (layer) fitTo(layer.extent);
    };

    map.zoomBy = function (k, at) {
      if (!(k > 0) || !isFinite(k)) return;
      moveView(zoomedView(fullView(), k, at));
      gesture();
    };

    map.panBy = function (dx, dy) {
      moveView(pannedView(view, dx, dy));
      gesture();
    };

    map.view = function () {
      return { cx: view.cx, cy: view.cy, scale: view.scale, aspect: view.aspect, drawn: drawn, width: width, height: height };
    };

    map.setAspect = function (k) {
      degreeAspect = k > 0 && isFinite(k) ? k : 1;
      if (projection === 'none') view.aspect = degreeAspect;
      schedule();
    };

    map.toWorld = function (sx, sy) { return toWorld(fullView(), sx, sy); };
    map.toScreen = function (x, y) { return toScreen(fullView(), x, y); };

    map.setLayers = function (list) {
      layers = (list || []).map(function (item, i) { return makeLayer(item, i, projection); });
      selection = selection.filter(function (p) { return findLayer(layers, p.layer); });
      schedule();
    };

    map.layers = function () {
      return layers.slice().reverse().map(function (l) {
        return {
          name: l.name, colour: l.colour, visible: l.visible,
          style: { fill: l.style.fill, stroke: l.style.stroke, width: l.style.width, opacity: l.style.opacity },
          shapes: l.shapes.length, extent: l.extent ? l.extent.slice() : null,
          kind: l.shapes.length ? l.shapes[0].kind : null, classified: !!l.classes,
        };
      });
    };

    map.setStyle = function (name, change) {
      var layer = findLayer(layers, name);
      if (!layer || !change) return;
      applyStyle(layer, change);
      schedule();
    };

    map.setVisible = function (name, on) {
      var layer = findLayer(layers, name);
      if (!layer) return;
      layer.visible = !!on;
      schedule();
    };

    map.setOrder = function (topFirst) {
      var named = [];
      (topFirst || []).forEach(function (name) {
        var layer = findLayer(layers, name);
        if (layer && named.indexOf(layer) < 0) named.push(layer);
      });
      var rest = layers.filter(function (l) { return named.indexOf(l) < 0; });
      layers = rest.concat(named.reverse());
      schedule();
    };

    map.setClasses = function (name, byFid) {
      var layer = findLayer(layers, name);
      if (!layer) return;
      layer.classes = asMap(byFid);
      schedule();
    };

    map.setLabels = function (name, byFid) {
      var layer = findLayer(layers, name);
      if (!layer) return;
      layer.labels = asMap(byFid);
      schedule();
    };

    map.labelled = function () { return labelled; };
    // Elements floating over the map whose boxes labels keep clear of.
    map.keepLabelsClearOf = function (elements) { labelsClearOf = Array.prototype.slice.call(elements || []); };

    map.setMeasure = function (points) {
      measurement = { points: (points || []).map(function (p) { return [p[0], p[1]]; }), closed: false, finished: false };
      schedule();
    };

    map.measure = function () {
      return { points: measurement.points.map(function (p) { return p.slice(); }), closed: measurement.closed, finished: measurement.finished };
    };

    map.toLonLat = function (w) { return toLonLat(projection, w); };
    map.fromLonLat = function (g) { return fromLonLat(projection, g); };

    map.projection = function () { return projection; };

    // Keeps the place at the centre and the ground scale across the change.
    map.setProjection = function (next) {
      if (next === projection || (next !== 'none' && next !== 'mercator')) return;
      var seen = reprojectedView(view, projection, next, degreeAspect);
      projection = next;
      reproject(layers, projection);
      moveView(seen);
      view.aspect = seen.aspect;
      measurement = { points: [], closed: false, finished: false };
      reportMeasure();
    };

    map.setBasemap = function (entry) {
      basemap = entry || null;
      schedule();
    };

    map.basemap = function () { return basemap; };

    map.tilesAsked = function () { return tiles.count(); };

    map.hitTest = function (sx, sy) { return pick(layers, fullView(), sx, sy); };

    map.setMode = function (m) {
      if (['pan', 'identify', 'select', 'measure'].indexOf(m) < 0) return;
      mode = m;
      canvas.dataset.mode = m;
    };

    map.mode = function () { return mode; };

    map.setSelection = function (picks) {
      selection = (picks || []).map(function (p) { return { layer: p.layer, fid: p.fid }; });
      schedule();
    };

    map.selection = function () { return selection.map(function (p) { return { layer: p.layer, fid: p.fid }; }); };

    map.canvas = canvas;

    fitCanvas();
    return map;
  }

  return {
    create: create, PALETTE: PALETTE, OTHER: OTHER, BASEMAPS: BASEMAPS,
    toMercator: toMercator, fromMercator: fromMercator, geo: geo,
  };
})();
