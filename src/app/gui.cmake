# The graphical application: assembly, the main command dispatcher and its command table, the
# managed state, launch arguments, single instance and deep-link registration.
zarvi_library(zarvi_gui
  SOURCES
    gui_command_table.cpp
    gui_deep_link.cpp
    gui_invoke_handler.cpp
    gui_launch_args.cpp
    gui_run.cpp
    gui_single_instance.cpp
    gui_state.cpp
    gui_tray.cpp
    gui_window_config.cpp
    menu_build.cpp
    menu_commands.cpp
    menu_event.cpp
    page_recovery.cpp
    presentation.cpp
  DEPS
    zarvi_shell_core zarvi_app_plugin_access zarvi_base zarvi_capture_commands zarvi_catalog_asset_provider zarvi_context zarvi_desktop_integration zarvi_desktop_integration_commands zarvi_job_commands zarvi_native_commands zarvi_nearby_commands zarvi_nearby_discovery_commands zarvi_oauth_commands zarvi_platform zarvi_reword_generate_command zarvi_reword_staging_commands zarvi_shell zarvi_shell_plugins zarvi_web_access_commands)
