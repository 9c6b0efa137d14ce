# The tokenizer.json reader and tokenizer, against the tiny committed fixture and inline files.
zarvi_test(reword_tokenizer_tests
  SOURCES
    tokenizer/bpe_model_test.cpp
    tokenizer/components_test.cpp
    tokenizer/pre_tokenizer_test.cpp
    tokenizer/tokenizer_test.cpp
  LABELS unit
  DEPS zarvi_reword_tokenizer)
