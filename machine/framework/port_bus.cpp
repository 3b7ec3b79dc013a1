/*
 * Keeps, for each port, a chain of device handlers: a head node in a per-port array plus heap
 * nodes linked behind it. Init must run first; it sizes the arrays and gives every head the null
 * device with default handlers, and a later Init frees the old chains first. AttachIn and
 * AttachOut fill an empty head or link a node behind it. Connect drives them from a device's
 * connector table and sets per-port sync flags. Disconnect unlinks a device everywhere, In ANDs
 * every handler's result into 0xFF, and Out calls each handler.
 */
#include "machine/framework/port_bus.h"

#include <new>

#include "machine/framework/device_registry.h"

namespace machine {

PortBus::~PortBus() { FreeChains(); }

// The heads belong to the arrays, so only the nodes behind them are deleted here. Before the first
// Init, ports_ is 0, so only the resets run.
void PortBus::FreeChains() {
  for (uint32_t p = 0; p < ports_; ++p) {
    for (PortInNode* n = in_[p].next; n;) {
      PortInNode* next = n->next;
      delete n;
      n = next;
    }
    for (PortOutNode* n = out_[p].next; n;) {
      PortOutNode* next = n->next;
      delete n;
      n = next;
    }
  }
  in_.reset();
  out_.reset();
  sync_.reset();
  ports_ = 0;
}

bool PortBus::Init(uint32_t ports, DeviceRegistry* registry) {
  FreeChains();
  registry_ = registry;
  // With nothrow, a failed allocation yields null instead of throwing. Init then releases all
  // three arrays and returns false with ports_ left at 0, so In and Out reject every port.
  in_.reset(new (std::nothrow) PortInNode[ports]);
  out_.reset(new (std::nothrow) PortOutNode[ports]);
  sync_.reset(new (std::nothrow) uint8_t[ports]);
  if (!in_ || !out_ || !sync_) {
    in_.reset();
    out_.reset();
    sync_.reset();
    return false;
  }
  ports_ = ports;
  for (uint32_t p = 0; p < ports; ++p) {
    // DefaultIn returns all ones, so an unused head leaves the AND in In unchanged.
    in_[p] = {&TheNullDevice(), &DefaultIn, nullptr};
    out_[p] = {&TheNullDevice(), &DefaultOut, nullptr};
    sync_[p] = 0;
  }
  return true;
}

bool PortBus::AttachIn(uint32_t port, ChipDevice* device, PortInHandler handler) {
  if (port >= ports_ || !device || !handler) return false;
  PortInNode& head = in_[port];
  // A head still holding DefaultIn marks a port without devices, and the first attach takes the
  // head itself. Attaching A, B and C in that order gives the chain A, C, B.
  if (head.handler == &DefaultIn) {
    head.device = device;
    head.handler = handler;
    return true;
  }
  // Behind the head: the first device attached is called first, then the
  // others from the newest to the earliest.
  PortInNode* node = new (std::nothrow) PortInNode{device, handler, head.next};
  if (!node) return false;
  head.next = node;
  return true;
}

bool PortBus::AttachOut(uint32_t port, ChipDevice* device, PortOutHandler handler) {
  if (port >= ports_ || !device || !handler) return false;
  PortOutNode& head = out_[port];
  if (head.handler == &DefaultOut) {
    head.device = device;
    head.handler = handler;
    return true;
  }
  PortOutNode* node = new (std::nothrow) PortOutNode{device, handler, head.next};
  if (!node) return false;
  head.next = node;
  return true;
}

bool PortBus::Connect(ChipDevice* device, const Connector* table) {
  if (!device) return false;
  if (registry_) registry_->Add(device);
  const DeviceDesc* desc = device->GetDesc();
  if (!table) return true;
  // A rule of 0 ends the table, and its low two bits choose the direction; c->handler picks the
  // entry in the descriptor's in or out handler table.
  for (const Connector* c = table; c->rule != 0; ++c) {
    switch (c->rule & 3) {
      case kConnectIn:
        // A failing entry returns at once, and entries attached before it stay attached.
        if (!desc || !desc->in || !AttachIn(c->port, device, desc->in[c->handler])) return false;
        break;
      case kConnectOut:
        if (!desc || !desc->out || !AttachOut(c->port, device, desc->out[c->handler])) return false;
        break;
      default:
        break;
    }
    // The sync flag follows its own bit, whatever the direction, and is set only for ports in
    // range.
    if ((c->rule & kConnectSync) && c->port < ports_) sync_[c->port] = 1;
  }
  return true;
}

bool PortBus::Disconnect(ChipDevice* device) {
  if (registry_ && device->GetID() != 0) registry_->Remove(device->GetID());
  for (uint32_t p = 0; p < ports_; ++p) {
    // A matching node takes over its successor's contents and the successor is freed, so the head
    // stays in the array; the same place is then checked again. A match with no successor becomes
    // a null-device node with the default handler and ends the walk.
    for (PortInNode* n = &in_[p]; n;) {
      if (n->device != device) {
        n = n->next;
      } else if (n->next) {
        PortInNode* next = n->next;
        *n = *next;  // take over the successor and look at this place again
        delete next;
      } else {
        n->device = &TheNullDevice();
        n->handler = &DefaultIn;
        n = nullptr;
      }
    }
    for (PortOutNode* n = &out_[p]; n;) {
      if (n->device != device) {
        n = n->next;
      } else if (n->next) {
        PortOutNode* next = n->next;
        *n = *next;
        delete next;
      } else {
        n->device = &TheNullDevice();
        n->handler = &DefaultOut;
        n = nullptr;
      }
    }
  }
  return true;
}

uint32_t PortBus::In(uint32_t port) {
  if (port >= ports_) return 0xFF;
  uint32_t v = 0xFF;
  // Handlers returning 0xF7 and 0xFE give 0xF6, and bits above 0xFF are always cleared.
  for (PortInNode* n = &in_[port]; n; n = n->next) v &= n->handler(n->device, port);
  return v;
}

void PortBus::Out(uint32_t port, uint32_t data) {
  if (port >= ports_) return;
  // Handlers run in chain order, the head first.
  for (PortOutNode* n = &out_[port]; n; n = n->next) n->handler(n->device, port, data);
}

}  // namespace machine
