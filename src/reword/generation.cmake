# The engine (tokenizer and session of a model folder), sampling and generation.
zarvi_library(zarvi_reword_generation
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/reword_engine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reword_generate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reword_random.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reword_sampler.cpp
  DEPS
    zarvi_reword_ort zarvi_reword_tokenizer zarvi_reword_staging)

# The page command reword_generate, on the shell's application and calls.
zarvi_library(zarvi_reword_generate_command
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/reword_generate_args.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reword_generate_command.cpp
  DEPS
    zarvi_base zarvi_shell_core zarvi_reword_generation zarvi_reword_staging zarvi_shell)
