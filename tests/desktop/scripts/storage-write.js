probe.run(async () => {
  localStorage.setItem('zaqpop.desktop-test', 'kept across restarts');
  probe.print(`wrote ${localStorage.getItem('zaqpop.desktop-test')}`);
  probe.quit(0);
});
