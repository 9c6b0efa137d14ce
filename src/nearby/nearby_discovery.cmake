# Discovery and visibility over mDNS. The browse events' effect on the peer table stands alone; the
# advert and the browse need the native listener too, whose handshake already builds on the nearby
# state, hence libraries apart from zarvi_nearby.
zarvi_library(zarvi_nearby_discovery_events
  SOURCES
    nearby_discovery_events.cpp
    nearby_discovery_name.cpp
  DEPS
    zarvi_nearby zarvi_mdns)

zarvi_library(zarvi_nearby_discovery
  SOURCES
    nearby_discovery.cpp
    nearby_discovery_browse.cpp
    nearby_visibility.cpp
  DEPS
    zarvi_nearby_discovery_events zarvi_native_sessions)

zarvi_library(zarvi_nearby_discovery_commands
  SOURCES
    nearby_discovery_commands.cpp
  DEPS
    zarvi_nearby_discovery zarvi_shell_core)
