#pragma once
// The tests' own page (testdata/app/page), embedded like the real one.

#include <gio/gio.h>

extern "C" GResource* shell_test_page_get_resource(void);

namespace zenvara_app::shell::testing {

inline constexpr const char* kTestPageRoot = "/test/page";

}  // namespace zenvara_app::shell::testing
