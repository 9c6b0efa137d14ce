# Page writes and exports on a file system like NFS without a lock manager: the NFS-like shim is
# preloaded into the test program (ASan lets a preloaded library come before its own).
zarvi_test_executable(files_without_locks_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/files_without_locks_test.cpp
  DEPS zarvi_app_plugin_access zarvi_shell_fs_commands zarvi_context zarvi_access zarvi_cli_job)
add_dependencies(files_without_locks_tests zarvi_nfs_like_shim)
gtest_discover_tests(files_without_locks_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS integration
               ENVIRONMENT "LD_PRELOAD=${ZARVI_NFS_LIKE_SHIM}"
               ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::verify_asan_link_order=0")
