// Injected into every web view before the page's own scripts. The shell
// appends the call with the window's label, so the label is fixed when the
// view is created and the page cannot change it.
(function (label) {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.vexalune;
  if (!channel || window.__VEXALUNE_IPC__) return;

  // The web process extension's take of a large reply's bytes, kept here
  // and taken off the window; absent without the extension.
  var takeReplyBytes =
    typeof window.__vexaluneReplyBytes === "function" ? window.__vexaluneReplyBytes : null;
  delete window.__vexaluneReplyBytes;
  // Its send of a large call's text as bytes, named by the number returned,
  // so that the shell's GTK thread never has to read it as a string.
  var sendCallBytes =
    typeof window.__vexaluneSendCall === "function" ? window.__vexaluneSendCall : null;
  delete window.__vexaluneSendCall;
  var callBytesMinimum = 64 * 1024;
  var utf8 = new TextDecoder();

  var listeners = new Map();
  var nextListenerId = 1;

  function parseReply(text) {
    if (typeof text !== "string") return text;
    try {
      return JSON.parse(text);
    } catch (e) {
      return text;
    }
  }

  function post(message) {
    var text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      // Values JSON cannot carry (a BigInt, a cycle) fail the call, never throw.
      return Promise.reject("Arguments cannot be sent: " + (e && e.message));
    }
    if (sendCallBytes && message.kind === "invoke" && text.length >= callBytesMinimum) {
      var id = sendCallBytes(text);
      if (typeof id === "number") text = JSON.stringify({ kind: "call-bytes", id: id });
    }
    var answer = channel.postMessage(text).then(
      function (value) {
        return inTurn(function () {
          return typeof value === "number" ? fetchHeld(value) : parseReply(value);
        });
      },
      function (error) {
        var text = error && typeof error.message === "string" ? error.message : String(error);
        return inTurn(function () {
          throw parseReply(text);
        });
      },
    );
    return answer;
  }

  // Replies settle in the order they arrive, even when one is fetched.
  var lastTurn = Promise.resolve();
  function inTurn(settle) {
    var result = lastTurn.then(settle);
    lastTurn = result.then(
      function () {},
      function () {},
    );
    return result;
  }

  // A held reply of bytes starts with a zero, which no JSON text does: its
  // caller reads them as they are.
  function heldValue(bytes) {
    if (bytes.byteLength > 0 && new Uint8Array(bytes, 0, 1)[0] === 0) return bytes;
    return JSON.parse(utf8.decode(bytes));
  }

  // A large reply comes as a number: its JSON text or bytes wait in the
  // extension as one buffer, or else on the scheme.
  function fetchHeld(id) {
    var bytes = takeReplyBytes && takeReplyBytes(id);
    if (bytes instanceof ArrayBuffer) return heldValue(bytes);
    return fetch("/ipc-reply/" + id).then(
      function (response) {
        if (!response.ok) throw "Reply " + id + " could not be read";
        return response.arrayBuffer().then(heldValue);
      },
      function (e) {
        throw "Reply " + id + " could not be read: " + (e && e.message);
      },
    );
  }

  function shellOperation(op, args) {
    return post({ kind: "op", op: op, args: args === undefined ? {} : args });
  }

  function invoke(command, args) {
    var message = { kind: "invoke", command: String(command) };
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      message.rawBytes = true;
    } else if (args !== undefined && args !== null) {
      message.args = args;
    }
    return post(message);
  }

  function listen(event, handler) {
    var name = String(event);
    var set = listeners.get(name);
    if (!set) {
      set = new Map();
      listeners.set(name, set);
      shellOperation("event:listen", { event: name }).catch(function () {});
    }
    var id = nextListenerId++;
    set.set(id, handler);
    return function unlisten() {
      var current = listeners.get(name);
      if (!current || !current.delete(id)) return;
      if (current.size === 0) {
        listeners.delete(name);
        shellOperation("event:unlisten", { event: name }).catch(function () {});
      }
    };
  }

  // Called by the shell with an event addressed to this window.
  function deliver(event, payload) {
    var set = listeners.get(event);
    if (!set) return;
    Array.from(set.values()).forEach(function (handler) {
      try {
        handler({ event: event, windowLabel: label, payload: payload });
      } catch (e) {
        setTimeout(function () {
          throw e;
        });
      }
    });
  }

  var ipc = Object.freeze({ post: post, deliver: deliver });
  Object.defineProperty(window, "__VEXALUNE_IPC__", { value: ipc });

  var shell = Object.freeze({
    invoke: invoke,
    listen: listen,
    emit: function (event, payload) {
      return shellOperation("event:emit", {
        event: String(event),
        payload: payload === undefined ? null : payload,
      });
    },
    emitTo: function (target, event, payload) {
      return shellOperation("event:emit-to", {
        target: String(target),
        event: String(event),
        payload: payload === undefined ? null : payload,
      });
    },
    window: Object.freeze({
      label: label,
      setTitle: function (title) {
        return shellOperation("window:set-title", { title: String(title) });
      },
      title: function () {
        return shellOperation("window:title");
      },
      scaleFactor: function () {
        return shellOperation("window:scale-factor");
      },
      // File drops on this window: handler({ event, payload: { type, paths, position } }).
      onFileDrop: function (handler) {
        return listen("vexalune-shell:file-drop", handler);
      },
    }),
    openUrl: function (url) {
      return shellOperation("opener:open-url", { url: String(url) });
    },
  });
  Object.defineProperty(window, "vexaluneShell", { value: shell });

  function ready() {
    channel.postMessage(JSON.stringify({ kind: "ready" })).catch(function () {});
  }
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", ready, { once: true });
  } else {
    ready();
  }
})
