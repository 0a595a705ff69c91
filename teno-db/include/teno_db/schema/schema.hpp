// What a file holds: tables and views with their columns, indexes, triggers, foreign keys and
// facts about the file. The records are filled by Db's schema operations.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace teno_db {

enum class ObjectKind { Table = 0, View = 1 };

struct Column {
    std::string name;
    std::string declared_type; // empty when the column has none
    bool not_null = false;
    bool primary_key = false;
    friend bool operator==(const Column&, const Column&) = default;
};

struct Object {
    std::string name;
    ObjectKind kind = ObjectKind::Table;
    std::vector<Column> columns;
    friend bool operator==(const Object&, const Object&) = default;
};

// An index or a trigger.
struct Attached {
    std::string name;
    std::string table;
    bool unique = false;
    friend bool operator==(const Attached&, const Attached&) = default;
};

// One foreign-key constraint; only its first column pair is described.
struct ForeignKey {
    std::int64_t id = 0;
    std::string from_column;
    std::string to_table;
    std::string to_column;
    bool composite = false;
    friend bool operator==(const ForeignKey&, const ForeignKey&) = default;
};

struct Versions {
    std::string sqlite;
    std::optional<std::string> geopackage;
    std::uint64_t bytes = 0;
};

// Compact JSON, keys in field order.
void to_json(nlohmann::ordered_json& json, ObjectKind kind);
void to_json(nlohmann::ordered_json& json, const Column& column);
void to_json(nlohmann::ordered_json& json, const Object& object);
void to_json(nlohmann::ordered_json& json, const Attached& attached);
void to_json(nlohmann::ordered_json& json, const ForeignKey& key);

}
