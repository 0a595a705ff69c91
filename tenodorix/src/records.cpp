#include "tenodorix/records.hpp"

namespace tenodorix {

using nlohmann::ordered_json;

namespace {

ordered_json optional_text(const std::optional<std::string>& text)
{
    return text ? ordered_json(*text) : ordered_json(nullptr);
}

}

void to_json(ordered_json& json, const Chosen& record)
{
    json = ordered_json::object();
    json["id"] = record.id;
    json["name"] = record.name;
}

void to_json(ordered_json& json, const OpenedWorkspace& record)
{
    json = ordered_json::object();
    json["databases"] = record.databases;
    json["queries"] = record.queries;
    json["problem"] = optional_text(record.problem);
    json["missing"] = record.missing;
}

void to_json(ordered_json& json, const RecentDatabase& record)
{
    json = ordered_json::object();
    json["id"] = record.id;
    json["name"] = record.name;
    json["opened"] = record.opened;
    json["place"] = record.place;
}

void to_json(ordered_json& json, const Opened& record)
{
    json = ordered_json::object();
    json["id"] = record.id;
    json["name"] = record.name;
    json["read_only"] = optional_text(record.read_only);
    json["geopackage"] = record.geopackage;
    json["objects"] = record.objects;
    json["layers"] = record.layers;
    json["findings"] = record.findings;
    json["format_tables"] = record.format_tables;
    json["project_tables"] = record.project_tables;
}

void to_json(ordered_json& json, const Facts& record)
{
    json = ordered_json::object();
    json["indexes"] = record.indexes;
    json["triggers"] = record.triggers;
    json["sqlite"] = record.sqlite;
    json["geopackage"] = optional_text(record.geopackage);
    json["bytes"] = record.bytes;
}

void to_json(ordered_json& json, const Planned& record)
{
    json = ordered_json::object();
    json["sentence"] = record.sentence;
    json["rows"] = record.rows;
    json["unfilled"] = record.unfilled;
}

void to_json(ordered_json& json, const Exported& record)
{
    json = ordered_json::object();
    json["path"] = record.path;
    json["rows"] = record.rows;
    json["described_blobs"] = record.described_blobs;
}

void to_json(ordered_json& json, const Staging& record)
{
    json = ordered_json::object();
    json["count"] = record.count;
    json["preview"] = record.preview;
    json["sql"] = record.sql;
    json["cautions"] = record.cautions;
    json["refused"] = record.refused;
}

void to_json(ordered_json& json, const StagedStep& record)
{
    json = ordered_json::object();
    json["count"] = record.count;
    json["preview"] = ordered_json::array({ record.preview });
    json["sql"] = ordered_json::array({ record.sql });
    json["cautions"] = record.cautions;
    json["refused"] = record.refused;
    json["replaced"] = record.replaced ? ordered_json(*record.replaced) : ordered_json(nullptr);
    json["change_cautions"] = record.change_cautions;
}

}
