// layer-bench-gen OUT.gpkg BASE.sql: a GeoPackage whose one layer "bench_shapes" holds 200,000
// features of exactly 10 vertices each (2,000,000 in all), the largest layer the map reads. BASE.sql
// (the test GeoPackage in two systems) supplies the metadata tables and spatial reference systems; its own
// layers are dropped, so that a map of the file shows this layer alone. Kinds rotate
// through a line, a polygon, a two-line multiline and a polygon with a hole, half of them with an
// envelope in the header; coordinates are deterministic, in ETRS89 / UTM zone 32N. OUT appears
// only once complete.
#include "sql/stmt.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int features = 200'000;
constexpr std::int32_t srs_id = 25832;

struct Pt {
    double x;
    double y;
};

class Blob {
public:
    std::vector<unsigned char> bytes;

    void u8(unsigned char v) { bytes.push_back(v); }
    void u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void f64(double d)
    {
        std::uint64_t v;
        std::memcpy(&v, &d, sizeof v);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void head(std::uint32_t type)
    {
        u8(1); // little-endian
        u32(type);
    }
    void points(const std::vector<Pt>& pts)
    {
        u32(static_cast<std::uint32_t>(pts.size()));
        for (Pt p : pts) {
            f64(p.x);
            f64(p.y);
        }
    }
};

// `n` points on a circle of `radius` around c; closed repeats the first point as the n-th.
std::vector<Pt> around(Pt c, double radius, int n, bool closed)
{
    std::vector<Pt> pts;
    const int distinct = closed ? n - 1 : n;
    for (int k = 0; k < distinct; ++k) {
        double a = 2 * std::numbers::pi * k / distinct;
        pts.push_back({ c.x + radius * std::cos(a), c.y + radius * std::sin(a) });
    }
    if (closed)
        pts.push_back(pts.front());
    return pts;
}

// The WKB of feature i and its points, for the envelope.
Blob wkb(int i, std::vector<Pt>& all)
{
    const Pt c { 400'000.0 + (i % 500) * 50.0, 6'500'000.0 + (i / 500) * 50.0 };
    Blob w;
    auto add = [&](const std::vector<Pt>& pts) {
        w.points(pts);
        all.insert(all.end(), pts.begin(), pts.end());
    };
    switch (i % 4) {
    case 0: // LineString
        w.head(2);
        add(around(c, 20, 10, false));
        break;
    case 1: // Polygon, one ring
        w.head(3);
        w.u32(1);
        add(around(c, 20, 10, true));
        break;
    case 2: // MultiLineString, two lines of 5
        w.head(5);
        w.u32(2);
        for (double r : { 20.0, 10.0 }) {
            w.head(2);
            add(around(c, r, 5, false));
        }
        break;
    default: // Polygon with a hole: 6 + 4 points
        w.head(3);
        w.u32(2);
        add(around(c, 20, 6, true));
        add(around(c, 8, 4, true));
        break;
    }
    return w;
}

// "GP", version 0, flags (little-endian; envelope [min x, max x, min y, max y] on odd features),
// srs id, then the WKB.
std::vector<unsigned char> geopackage_blob(int i)
{
    std::vector<Pt> all;
    Blob body = wkb(i, all);
    const bool envelope = i % 2 == 1;
    Blob b;
    b.u8('G');
    b.u8('P');
    b.u8(0);
    b.u8(envelope ? 0x03 : 0x01);
    b.u32(static_cast<std::uint32_t>(srs_id));
    if (envelope) {
        Pt lo = all.front();
        Pt hi = all.front();
        for (Pt p : all) {
            lo = { std::min(lo.x, p.x), std::min(lo.y, p.y) };
            hi = { std::max(hi.x, p.x), std::max(hi.y, p.y) };
        }
        b.f64(lo.x);
        b.f64(hi.x);
        b.f64(lo.y);
        b.f64(hi.y);
    }
    b.bytes.insert(b.bytes.end(), body.bytes.begin(), body.bytes.end());
    return b.bytes;
}

teno_db::Result<void> build(sqlite3* db, const std::string& base_sql)
{
    std::ifstream in(base_sql, std::ios::binary);
    std::string base((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return teno_db::fail(teno_db::Error::message("cannot read " + base_sql));
    if (auto done = teno_db::exec(db, base); !done)
        return done;
    if (auto done = teno_db::exec(db,
            "DROP TABLE places; DROP TABLE areas; DROP TABLE rtree_places_geom; DROP TABLE rtree_areas_geom;"
            "DELETE FROM gpkg_extensions; DELETE FROM gpkg_geometry_columns; DELETE FROM gpkg_contents;");
        !done)
        return done;
    if (auto done = teno_db::exec(db,
            "BEGIN;"
            "CREATE TABLE bench_shapes (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, geom GEOMETRY, name TEXT);"
            "INSERT INTO gpkg_contents (table_name, data_type, identifier, min_x, min_y, max_x, max_y, srs_id)"
            " VALUES ('bench_shapes', 'features', 'Bench shapes', 399980, 6499980, 424970, 6519970, 25832);"
            "INSERT INTO gpkg_geometry_columns VALUES ('bench_shapes', 'geom', 'GEOMETRY', 25832, 0, 0);");
        !done)
        return done;
    auto insert = teno_db::Stmt::prepare(db, "INSERT INTO bench_shapes (fid, geom, name) VALUES (?1, ?2, ?3)");
    if (!insert)
        return teno_db::fail(insert.error());
    for (int i = 0; i < features; ++i) {
        auto blob = geopackage_blob(i);
        const std::string name = "shape " + std::to_string(i + 1);
        if (auto b = insert->bind(1, i + 1); !b)
            return b;
        if (auto b = insert->bind_blob(2, blob); !b)
            return b;
        if (auto b = insert->bind(3, name); !b)
            return b;
        if (auto s = insert->step(); !s)
            return teno_db::fail(s.error());
        insert->reset();
    }
    return teno_db::exec(db, "COMMIT");
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: layer-bench-gen OUT.gpkg BASE.sql\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string part = out + ".part";
    std::remove(part.c_str());
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(part.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    teno_db::Result<void> built = {};
    if (rc != SQLITE_OK)
        built = teno_db::fail(teno_db::sqlite_error(db, rc));
    else
        built = build(db, argv[2]);
    sqlite3_close_v2(db);
    if (!built || std::rename(part.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "layer-bench-gen: %s\n",
            built ? "cannot rename the finished file" : built.error().display().c_str());
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}
