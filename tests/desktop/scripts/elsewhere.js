// A document that is not the application's (another host on the scheme) gets no bridge, and
// messages it posts straight to the handler are refused.
probe.run(async () => {
  if (location.hostname === 'zaqpop.localhost') {
    probe.print(`home bridge ${typeof window.__ZAQPOP__}`);
    location.href = 'zaqpop://elsewhere.localhost/index.html';
    return;
  }
  probe.print(`away ${location.href}`);
  probe.print(`away text ${document.body ? document.body.textContent : ''}`);
  probe.print(`away bridge ${typeof window.__ZAQPOP__}`);
  const port = window.webkit.messageHandlers.zaqpop;
  try {
    probe.print(`away direct resolved ${await port.postMessage('{"cmd":"plugin:app|version"}')}`);
  } catch (error) {
    probe.print(`away direct rejected ${error && error.message ? error.message : error}`);
  }
  probe.quit(0);
});
