// Small GeoPackages for the map tests as SQL: layers of points, lines and polygons (with holes)
// with hand-made geometry blobs, for fixtures.mjs's makeDatabase.

// srs id: [name, definition, organisation (EPSG unless named)].
const SYSTEMS = {
  4326: ['WGS 84 geodetic', 'GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]]'],
  3857: ['WGS 84 / Pseudo-Mercator', 'PROJCS["WGS 84 / Pseudo-Mercator",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Mercator_1SP"],PARAMETER["central_meridian",0],PARAMETER["scale_factor",1],UNIT["metre",1]]'],
  25832: ['ETRS89 / UTM zone 32N', 'PROJCS["ETRS89 / UTM zone 32N",GEOGCS["ETRS89",DATUM["ETRS89",SPHEROID["GRS 1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["central_meridian",9],PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],UNIT["metre",1]]'],
  102100: ['WGS_1984_Web_Mercator_Auxiliary_Sphere', 'PROJCS["WGS_1984_Web_Mercator_Auxiliary_Sphere",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Mercator_Auxiliary_Sphere"],PARAMETER["False_Easting",0.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",0.0],PARAMETER["Standard_Parallel_1",0.0],PARAMETER["Auxiliary_Sphere_Type",0.0],UNIT["Meter",1.0]]', 'ESRI'],
};

function le32(n) { const b = Buffer.alloc(4); b.writeUInt32LE(n); return b; }
function f64(n) { const b = Buffer.alloc(8); b.writeDoubleLE(n); return b; }
const points = (pts) => Buffer.concat([le32(pts.length), ...pts.flatMap(([x, y]) => [f64(x), f64(y)])]);

// WKB, little-endian: [kind, data] with kind point ([x, y]), line ([[x, y], ...]) or
// polygon ([ring, ...], each ring closed).
function wkb([kind, data]) {
  const head = (type) => Buffer.from([1, ...le32(type)]);
  if (kind === 'point') return Buffer.concat([head(1), f64(data[0]), f64(data[1])]);
  if (kind === 'line') return Buffer.concat([head(2), points(data)]);
  if (kind === 'polygon') return Buffer.concat([head(3), le32(data.length), ...data.map(points)]);
  throw new Error(`no such geometry kind: ${kind}`);
}

function blob(srs, geometry) {
  const header = Buffer.concat([Buffer.from('GP'), Buffer.from([0, 1]), le32(srs)]);
  return `X'${Buffer.concat([header, wkb(geometry)]).toString('hex').toUpperCase()}'`;
}

const text = (v) => (v === null || v === undefined ? 'NULL' : typeof v === 'number' ? String(v) : `'${String(v).replace(/'/g, "''")}'`);
const ident = (name) => `"${name.replace(/"/g, '""')}"`;

// layers: [{ name, srs, type, key?, columns: [[name, declared type], ...], rows: [{ fid, geom, ...values }] }];
// a layer whose key names its own primary-key columns has no fid column.
export function geopackageSql(layers) {
  const srsIds = [...new Set(layers.map((l) => l.srs))];
  const sql = [
    'PRAGMA application_id = 0x47504B47;',
    'PRAGMA user_version = 10300;',
    'CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER PRIMARY KEY, organization TEXT NOT NULL, organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL, description TEXT);',
    "INSERT INTO gpkg_spatial_ref_sys VALUES ('Undefined cartesian SRS', -1, 'NONE', -1, 'undefined', NULL), ('Undefined geographic SRS', 0, 'NONE', 0, 'undefined', NULL);",
    ...srsIds.map((id) => `INSERT INTO gpkg_spatial_ref_sys VALUES (${text(SYSTEMS[id][0])}, ${id}, ${text(SYSTEMS[id][2] || 'EPSG')}, ${id}, ${text(SYSTEMS[id][1])}, NULL);`),
    'CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL, identifier TEXT UNIQUE, description TEXT DEFAULT \'\', last_change DATETIME NOT NULL DEFAULT (strftime(\'%Y-%m-%dT%H:%M:%fZ\',\'now\')), min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, max_y DOUBLE, srs_id INTEGER);',
    'CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL, column_name TEXT NOT NULL, geometry_type_name TEXT NOT NULL, srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m TINYINT NOT NULL, CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name));',
  ];
  for (const layer of layers) {
    const columns = layer.columns || [];
    const definitions = ['geom GEOMETRY', ...columns.map(([n, t]) => `${ident(n)} ${t}`)];
    if (layer.key) definitions.push(`PRIMARY KEY (${layer.key.map(ident).join(', ')})`);
    else definitions.unshift('fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL');
    sql.push(`CREATE TABLE ${ident(layer.name)} (${definitions.join(', ')});`);
    sql.push(`INSERT INTO gpkg_contents (table_name, data_type, identifier, srs_id) VALUES (${text(layer.name)}, 'features', ${text(layer.name)}, ${layer.srs});`);
    sql.push(`INSERT INTO gpkg_geometry_columns VALUES (${text(layer.name)}, 'geom', ${text(layer.type)}, ${layer.srs}, 0, 0);`);
    for (const row of layer.rows || []) {
      const own = layer.key ? [] : ['fid'];
      const names = [...own, 'geom', ...columns.map(([n]) => n)];
      const values = [...own.map(() => text(row.fid)), row.geom ? blob(layer.srs, row.geom) : 'NULL', ...columns.map(([n]) => text(row[n]))];
      sql.push(`INSERT INTO ${ident(layer.name)} (${names.map(ident).join(', ')}) VALUES (${values.join(', ')});`);
    }
  }
  return sql.join('\n') + '\n';
}
