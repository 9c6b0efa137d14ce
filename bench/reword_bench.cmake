# reword_decode_step and whole generations against ONNX Runtime's own Node binding on the same
# models (bench/reword_bench.py writes them at run time).
add_executable(reword_bench ${CMAKE_CURRENT_LIST_DIR}/reword_bench.cpp)
target_link_libraries(reword_bench PRIVATE zarvi_reword_generation zarvi_reword_ort nlohmann_json::nlohmann_json)
zarvi_warnings(reword_bench)
