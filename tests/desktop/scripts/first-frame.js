// Reports once the first frame after load has been painted.
probe.run(async () => {
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  probe.print('first-frame');
  await probe.sleep(1500);
  probe.print('settled');
  await probe.sleep(1000000);
});
