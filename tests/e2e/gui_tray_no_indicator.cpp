// Built as "libayatana-appindicator3.so.1" without any of the indicator's functions: put first on
// the loader's path, it stands for an indicator library that is there but cannot be used.
extern "C" int zarvi_not_an_indicator() { return 0; }
