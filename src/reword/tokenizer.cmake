# The tokenizer.json reader and tokenizer (BPE, PCRE2 patterns, normal forms and case through ICU).
pkg_check_modules(PCRE2_8 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)

zarvi_library(zarvi_reword_tokenizer
  SOURCES
    tokenizer/added_tokens.cpp
    tokenizer/bpe_model.cpp
    tokenizer/byte_level.cpp
    tokenizer/component_json.cpp
    tokenizer/decoder.cpp
    tokenizer/normalizer.cpp
    tokenizer/pre_tokenizer.cpp
    tokenizer/split_regex.cpp
    tokenizer/token_table.cpp
    tokenizer/tokenizer.cpp
    tokenizer/unicode_text.cpp
  DEPS
    zarvi_base nlohmann_json::nlohmann_json PkgConfig::PCRE2_8 PkgConfig::ICU_UC)
