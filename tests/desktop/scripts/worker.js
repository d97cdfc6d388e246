// The front end would register its offline worker shortly after load on a secure web origin.
probe.run(async () => {
  await probe.sleep(2500);
  const worker = navigator.serviceWorker;
  const registered = worker ? (await worker.getRegistrations()).length : 'absent';
  probe.print(`protocol ${location.protocol}`);
  probe.print(`offline-worker ${registered}`);
  probe.quit(0);
});
