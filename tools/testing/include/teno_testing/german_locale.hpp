// The German locale for one test, to show that texts in answers do not follow the locale (GTK sets
// the process locale from the environment). When de_DE.UTF-8 is not installed it is compiled with
// localedef into a scratch folder and found through LOCPATH; the German system messages come from
// Debian's libc-l10n. Restores the "C" locale when it ends.
#pragma once

#include "teno_testing/temp_dir.hpp"

#include <string>

namespace teno_testing {

class GermanLocale {
public:
    GermanLocale();
    ~GermanLocale();
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    // Empty when the locale is in effect and strerror() answers in German; else why not, for
    // GTEST_SKIP.
    const std::string& unavailable() const { return m_unavailable; }

private:
    TempDir m_compiled;
    std::string m_unavailable;
};

}
