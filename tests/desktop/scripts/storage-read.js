probe.run(async () => {
  probe.print(`read ${localStorage.getItem('zaqpop.desktop-test')}`);
  probe.quit(0);
});
