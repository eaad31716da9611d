// A kernel event of the default kind, as the thread tests make them.
#pragma once
#include "host/kernel.h"
#include "host/kernel_iface.h"

inline HostEvent* newEvent() {
  HostEventDesc d;
  hostEventDescInit(&d);
  return kifCreateEvent(&d);
}
