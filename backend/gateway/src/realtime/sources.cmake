# The realtime change feed (/realtime/v1/websocket), added to the gateway library.
list(APPEND VEMRA_GATEWAY_ROUTE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/routes.cpp
)
list(APPEND VEMRA_GATEWAY_ROUTE_REGISTRARS register_realtime_routes)

add_executable(vemra-gateway-realtime-tests
  ${CMAKE_CURRENT_LIST_DIR}/../../tests/realtime_protocol_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../tests/realtime_hub_test.cpp
)
target_link_libraries(vemra-gateway-realtime-tests PRIVATE vemra_gateway_lib GTest::gtest GTest::gtest_main)
gtest_discover_tests(vemra-gateway-realtime-tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS gateway)
