// The facts fixed by the build, defined in the generated build_facts.cpp.
#pragma once

#include <string_view>

namespace teno_about::build {

extern const std::string_view suite_version;
extern const std::string_view release;
extern const std::string_view number;
extern const std::string_view commit;
extern const std::string_view commit_date;
extern const bool modified;
extern const std::string_view built;
extern const std::string_view target;
extern const std::string_view profile;

}
