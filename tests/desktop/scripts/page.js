// The page comes from the compiled-in table on the local origin and knows it is on the desktop.
probe.run(async () => {
  probe.print(`href ${location.href}`);
  probe.print(`host ${location.hostname}`);
  probe.print(`bridge ${typeof (window.__ZAQPOP__ && window.__ZAQPOP__.invoke)}`);
  probe.print(`version ${await window.__ZAQPOP__.invoke('plugin:app|version')}`);
  probe.print(`background ${getComputedStyle(document.documentElement).backgroundColor}`);
  const named = [...document.querySelectorAll('script[src], link[rel=stylesheet][href]')];
  for (const element of named) {
    const url = new URL(element.src || element.href);
    const answer = await fetch(url);
    probe.print(`served ${url.pathname} ${answer.status} ${answer.headers.get('content-type')}`);
  }
  const missing = await fetch('/no/such/file.js');
  probe.print(`missing ${missing.status}`);
  probe.quit(0);
});
