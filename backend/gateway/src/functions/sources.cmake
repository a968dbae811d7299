# The edge functions (/functions/v1/<name>), added to the gateway library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VEMRA_CURL REQUIRED IMPORTED_TARGET libcurl)
list(APPEND VEMRA_GATEWAY_ROUTE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/netguard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fetch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_meta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uploads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/function.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storage_functions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/member_functions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preview_functions.cpp
)
list(APPEND VEMRA_GATEWAY_ROUTE_REGISTRARS register_functions_routes)
# The library is defined after this file is read; link libcurl once it exists.
cmake_language(DEFER CALL target_link_libraries vemra_gateway_lib PUBLIC PkgConfig::VEMRA_CURL)

add_executable(vemra-gateway-functions-tests ${CMAKE_CURRENT_LIST_DIR}/../../tests/functions_fetch_test.cpp)
target_link_libraries(vemra-gateway-functions-tests PRIVATE vemra_gateway_lib GTest::gtest GTest::gtest_main)
gtest_discover_tests(vemra-gateway-functions-tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS gateway)
