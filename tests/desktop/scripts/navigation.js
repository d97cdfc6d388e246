// The view stays on the game: new windows are refused, a clicked web link goes to the browser,
// and a frame of the game's own origin has no way to the shell.
probe.run(async () => {
  if (location.search === '?frame') return;  // the frame's own copy of this script
  probe.print(`open ${window.open('https://outside.example/new') === null ? 'refused' : 'allowed'}`);
  const opened = new Promise((resolve) => { window.__probeOpened = resolve; });
  // Refused outright: the page sending itself away, a link to a local file, a link to another
  // host on the shell's own scheme.
  location.href = 'https://outside.example/set';
  const links = ['file:///etc/passwd', 'zaqpop://elsewhere.localhost/index.html',
                 'https://www.zaqora.example/clicked'];
  for (const href of links) {
    const link = document.createElement('a');
    link.href = href;
    document.body.append(link);
    link.click();
  }
  probe.print(`opened ${await opened}`);
  probe.print(`still ${location.href}`);

  const frame = document.createElement('iframe');
  frame.src = '/index.html?frame';
  const loaded = new Promise((resolve) => { frame.onload = resolve; });
  document.body.append(frame);
  await loaded;
  const inner = frame.contentWindow;
  const handlers = inner.webkit && inner.webkit.messageHandlers;
  probe.print(`frame bridge ${typeof inner.__ZAQPOP__} handler ${typeof (handlers && handlers.zaqpop)}`);
  probe.quit(0);
});
