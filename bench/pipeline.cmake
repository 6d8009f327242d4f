# The training run and the new-mail pipeline over a mail store built from the
# corpus: bench/pipeline_bench.cpp; hostile new mail: bench/hostile_mail_bench.cpp.
if(TARGET qv_training AND TARGET qv_mail AND TARGET qv_outlook)
  add_executable(pipeline_bench ${CMAKE_CURRENT_LIST_DIR}/pipeline_bench.cpp)
  target_link_libraries(pipeline_bench PRIVATE qv_corpus qv_training qv_mail qv_store qv_outlook qv_services
                        qv_engine qv_win)
  target_compile_definitions(pipeline_bench PRIVATE
    QV_CORPUS_DATA="${CMAKE_CURRENT_LIST_DIR}/corpus/package/data"
    QV_SAMPLE_SPAM_SOURCE="${PROJECT_SOURCE_DIR}/training/calllogText.hlq")

  # Resident memory after malformed new mail: bench/hostile_mail_bench.cpp.
  add_executable(hostile_mail_bench ${CMAKE_CURRENT_LIST_DIR}/hostile_mail_bench.cpp)
  target_link_libraries(hostile_mail_bench PRIVATE qv_corpus qv_mail qv_store qv_services qv_engine qv_win)
endif()

# The store's costs as its folders grow: bench/store_bench.cpp.
if(TARGET qv_outlook)
  add_executable(store_bench ${CMAKE_CURRENT_LIST_DIR}/store_bench.cpp)
  target_link_libraries(store_bench PRIVATE qv_corpus qv_store qv_outlook qv_win)
endif()
