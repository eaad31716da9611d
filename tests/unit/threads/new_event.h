// A kernel event of the default kind, as the thread tests make them.
#pragma once
#include "host/events.h"
#include "host/kernel.h"

inline HostEvent* newEvent() {
  HostEventDesc d;
  hostEventDescInit(&d);
  return kifCreateEvent(&d);
}
