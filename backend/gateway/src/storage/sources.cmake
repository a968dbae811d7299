# Object storage (/storage/v1/upload, /storage/v1/public), added to the gateway library.
list(APPEND VEMRA_GATEWAY_ROUTE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/routes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/removals.cpp
)
list(APPEND VEMRA_GATEWAY_ROUTE_REGISTRARS register_storage_routes)

add_executable(vemra-gateway-storage-tests ${CMAKE_CURRENT_LIST_DIR}/../../tests/storage_objects_test.cpp)
target_link_libraries(vemra-gateway-storage-tests PRIVATE vemra_gateway_lib GTest::gtest GTest::gtest_main)
gtest_discover_tests(vemra-gateway-storage-tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS gateway)
