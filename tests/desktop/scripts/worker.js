// The front end would register its offline worker from a listener of the window's load event on
// a secure web origin. This script runs when the document has been parsed, before that event:
// every registration the page asks for from here on is counted, and once the load event's
// listeners have all run, the page has asked for whatever it was going to.
probe.run(async () => {
  const container = navigator.serviceWorker;
  let asked = 0;
  if (container) {
    const register = ServiceWorkerContainer.prototype.register;
    ServiceWorkerContainer.prototype.register = function (...args) {
      asked += 1;
      return register.apply(this, args);
    };
  }
  if (document.readyState !== 'complete') {
    await new Promise((resolve) => window.addEventListener('load', resolve, { once: true }));
  }
  // The next task: every other listener of the load event has run by then.
  await new Promise((resolve) => setTimeout(resolve, 0));
  const registered = container ? (await container.getRegistrations()).length : 'absent';
  probe.print(`protocol ${location.protocol}`);
  probe.print(`load-state ${document.readyState}`);
  probe.print(`offline-worker-asked ${asked}`);
  probe.print(`offline-worker ${registered}`);
  probe.quit(0);
});
