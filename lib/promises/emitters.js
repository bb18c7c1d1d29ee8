// The promise API's DeviceManager and Device as EventEmitters.
//
//   DeviceManager  'attach', 'detach'   the hotplug event object ({ type, path }) of addDeviceListener
//   Device         'input'              the input event (and { hostTime } after open({ hostTime: true }))
//                  'close'              once per opening: { reason: 'closed' | 'unplugged' | 'destroyed' }
//
// The listener methods of both APIs keep working beside the events. An
// emitter never keeps the process alive by itself: its hotplug listener is
// added with { keepAlive: false }, its input listener holds nothing (an
// open pad does, as it always has), and nothing looks at the pads
// periodically: the binding tells (its onInputEnd hook) when a pad's input
// ended without its close(), because the pad went away or a destroy() of
// either API closed it.
//
// How it fits on the native classes: each prototype gets a prototype of its
// own between it and EventEmitter.prototype, whose add and remove methods
// also add or remove the one native listener behind the events; so the
// classes' own prototypes keep exactly the published method table, and
// open(), close() and destroy() are wrapped in place.
'use strict';
const { EventEmitter } = require('events');

const kHotplug = Symbol('tovarine.hotplugListener');
const kInput = Symbol('tovarine.inputListener');
const kInputHostTime = Symbol('tovarine.inputHostTime');
const kClosing = Symbol('tovarine.closing');

const ADD = ['on', 'addListener', 'once', 'prependListener', 'prependOnceListener'];
const REMOVE = ['off', 'removeListener', 'removeAllListeners'];
const HOTPLUG_EVENTS = { ATTACHED: 'attach', DETACHED: 'detach' };

// Devices between a successful open() and their 'close'.
const openDevices = new Set();
// Managers whose native hotplug listener is registered.
const listeningManagers = new Set();
let destroying = 0;
let unpluggedOf = () => false;

// A prototype between `Class.prototype` and EventEmitter.prototype whose
// add and remove methods call `sync(emitter)` afterwards.
function becomeEmitter(Class, sync) {
  const between = Object.create(EventEmitter.prototype);
  for (const name of [...ADD, ...REMOVE]) {
    const method = EventEmitter.prototype[name];
    Object.defineProperty(between, name, {
      configurable: true, writable: true,
      value(...args) {
        const result = method.apply(this, args);
        sync(this);
        return result;
      },
    });
  }
  Object.setPrototypeOf(Class.prototype, between);
}

function wrap(prototype, name, make) {
  const native = prototype[name];
  Object.defineProperty(prototype, name, { ...Object.getOwnPropertyDescriptor(prototype, name), value: make(native) });
}

// ---- DeviceManager ---------------------------------------------------------------

function syncHotplug(manager) {
  const wanted = manager.listenerCount('attach') + manager.listenerCount('detach') > 0;
  if (wanted && !manager[kHotplug]) {
    const listener = (event) => {
      const name = HOTPLUG_EVENTS[event.type];
      if (name) manager.emit(name, event);
    };
    manager.addDeviceListener(listener, { keepAlive: false });
    manager[kHotplug] = listener;
    listeningManagers.add(manager);
  } else if (!wanted && manager[kHotplug]) {
    manager.removeDeviceListener(manager[kHotplug]);
    manager[kHotplug] = null;
    listeningManagers.delete(manager);
  }
}

// destroy() ends every manager's hotplug listeners, as it ends those of
// addDeviceListener, and closes the pads that are still open.
function wrapDestroy(native) {
  return function destroy(...args) {
    const result = native.apply(this, args);
    for (const manager of listeningManagers) manager[kHotplug] = null;
    listeningManagers.clear();
    ++destroying;
    const done = () => {
      --destroying;
      for (const device of [...openDevices]) if (!device.isOpen()) endOpening(device, 'destroyed');
    };
    Promise.resolve(result).then(done, done);
    return result;
  };
}

// ---- Device ------------------------------------------------------------------------

function syncInput(device) {
  const wanted = device.listenerCount('input') > 0;
  if (wanted && !device[kInput]) {
    const hostTime = device[kInputHostTime] === true;
    const listener = hostTime ? (event, details) => device.emit('input', event, details)
      : (event) => device.emit('input', event);
    device.addInputListener(listener, { hostTime });  // throws for a Device that wraps no pad
    device[kInput] = listener;
  } else if (!wanted && device[kInput]) {
    device.removeInputListener(device[kInput]);
    device[kInput] = null;
  }
}

function endOpening(device, reason) {
  if (!openDevices.delete(device)) return;
  device.emit('close', { reason });
}

// The binding's word that `device`'s input ended without its close(): its
// pad went away, or a destroy() of either API closed it. It may come in the
// middle of a destroy(), so the event follows on the next tick.
function inputEnded(device) {
  process.nextTick(() => {
    if (destroying > 0) return;  // destroy() itself tells its Devices
    if (!openDevices.has(device) || device[kClosing] || device.isOpen()) return;
    endOpening(device, unpluggedOf(device) ? 'unplugged' : 'destroyed');
  });
}

function startedOpening(device) {
  openDevices.add(device);
}

function openOptions(args) {
  const last = args[args.length - 1];
  return last !== null && typeof last === 'object' ? last : {};
}

function wrapOpen(native) {
  return function open(...args) {
    const hostTime = openOptions(args).hostTime === true;
    if (hostTime !== (this[kInputHostTime] === true)) {
      // The native listener is made anew with the wanted second argument.
      this[kInputHostTime] = hostTime;
      if (this[kInput]) {
        this.removeInputListener(this[kInput]);
        this[kInput] = null;
        syncInput(this);
      }
    }
    const result = native.apply(this, args);
    // Settled before any continuation of the caller's: 'close' can follow.
    result.then(() => startedOpening(this), () => {});
    return result;
  };
}

function wrapClose(native) {
  return function close(...args) {
    this[kClosing] = true;
    const done = () => {
      this[kClosing] = false;
      endOpening(this, 'closed');
    };
    const result = native.apply(this, args);
    result.then(done, done);
    return result;
  };
}

// Once per process, on the promise API's two classes. `unplugged(device)`
// tells whether a closed Device's pad went away; `onInputEnd(hook)` sets the
// function the binding calls when a Device's input ends unasked.
function install({ DeviceManager, Device, unplugged, onInputEnd }) {
  if (Object.getPrototypeOf(Device.prototype) !== Object.prototype) return;
  if (typeof unplugged === 'function') unpluggedOf = unplugged;
  if (typeof onInputEnd === 'function') onInputEnd(inputEnded);
  becomeEmitter(DeviceManager, syncHotplug);
  becomeEmitter(Device, syncInput);
  wrap(DeviceManager.prototype, 'destroy', wrapDestroy);
  wrap(Device.prototype, 'open', wrapOpen);
  wrap(Device.prototype, 'close', wrapClose);
}

module.exports = { install };
