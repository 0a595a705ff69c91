// libzip's error texts as answers carry them.
#include "zip_handles.hpp"

#include "teno_testing/german_locale.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ZipErrorText, SystemPartIsEnglishWhateverTheLocale)
{
    teno_testing::GermanLocale german;
    if (!german.unavailable().empty())
        GTEST_SKIP() << german.unavailable();
    zip_error_t error;
    zip_error_init(&error);
    // EIO's system text would be German under this locale, so an English answer shows that
    // zip_error_text replaced it. ZIP_ER_NOZIP carries no system part and stays as libzip's text.
    zip_error_set(&error, ZIP_ER_READ, EIO);
    EXPECT_EQ(teno_container::zip_error_text(&error), "Read error: Input/output error");
    zip_error_set(&error, ZIP_ER_NOZIP, 0);
    EXPECT_EQ(teno_container::zip_error_text(&error), "Not a zip archive");
    zip_error_fini(&error);
}

}
