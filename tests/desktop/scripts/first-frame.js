// The start-up benchmark's hook: reports the first frame painted with the splash in it (its logo
// decoded), then "settled" once the world map has been up for five seconds.
probe.run(async () => {
  const logo = document.querySelector('#splash img');
  if (logo && !logo.complete) {
    await new Promise((resolve) => {
      logo.addEventListener('load', resolve, { once: true });
      logo.addEventListener('error', resolve, { once: true });
    });
  }
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  probe.print('first-frame');
  while (!document.querySelector('#hud.m3-maphud')) await probe.sleep(50);
  await probe.sleep(5000);
  probe.print('settled');
  await probe.sleep(1000000);
});
