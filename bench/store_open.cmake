# Opening a user's store in place, in both layouts: bench/store_open_bench.cpp.
if(TARGET qv_store)
  add_executable(store_open_bench ${CMAKE_CURRENT_LIST_DIR}/store_open_bench.cpp)
  target_link_libraries(store_open_bench PRIVATE qv_store benchmark::benchmark)
endif()
