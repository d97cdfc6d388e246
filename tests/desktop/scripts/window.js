// The window opens at its table size and stops at its minimum when asked to shrink below it.
const size = () => `${innerWidth}x${innerHeight}`;
probe.run(async () => {
  await probe.until(() => size() === '1100x800', 'the page to see 1100x800');
  probe.print(`inner ${size()}`);
  await probe.window(1100, 800);
  probe.resize(200, 200);
  await probe.until(() => size() === '360x520', 'the page to see its minimum 360x520');
  probe.print(`inner ${size()}`);
  await probe.window(360, 520);
  probe.resize(700, 600);
  await probe.until(() => size() === '700x600', 'the page to see 700x600');
  probe.print(`inner ${size()}`);
  probe.quit(0);
});
