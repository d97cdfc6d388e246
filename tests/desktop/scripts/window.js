// The window opens at its table size and stops at its minimum when asked to shrink below it.
const settled = async (previous) => {
  for (let i = 0; i < 100 && `${innerWidth}x${innerHeight}` === previous; i++) await probe.sleep(50);
  await probe.sleep(300);
  return `${innerWidth}x${innerHeight}`;
};
probe.run(async () => {
  await probe.sleep(300);
  probe.print(`inner ${innerWidth}x${innerHeight}`);
  probe.window();
  let size = `${innerWidth}x${innerHeight}`;
  probe.resize(200, 200);
  size = await settled(size);
  probe.print(`inner ${size}`);
  probe.window();
  probe.resize(700, 600);
  size = await settled(size);
  probe.print(`inner ${size}`);
  probe.quit(0);
});
