# The browse events' effect on the peer table, on the nearby state and mDNS alone. Discovery and
# visibility, which need the native listener too, are in src/discovery.
zarvi_library(zarvi_nearby_discovery_events
  SOURCES
    nearby_discovery_events.cpp
    nearby_discovery_name.cpp
  DEPS
    zarvi_base zarvi_nearby zarvi_mdns)
