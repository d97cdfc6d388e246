// Calls through the bridge: which settle and how.
const outcome = async (call) => {
  try {
    return `resolved ${JSON.stringify(await call())}`;
  } catch (error) {
    return `rejected ${error}`;
  }
};
const invoke = (command, args) => () => window.__ZAQPOP__.invoke(command, args);
probe.run(async () => {
  probe.print(`file ${await outcome(invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' }))}`);
  probe.print(`javascript ${await outcome(invoke('plugin:opener|open_url', { url: 'javascript:alert(1)' }))}`);
  probe.print(`https ${await outcome(invoke('plugin:opener|open_url', { url: 'https://www.zaqora.example/games/zaqfit/' }))}`);
  probe.print(`mailto ${await outcome(invoke('plugin:opener|open_url', { url: 'mailto:hello@zaqora.example' }))}`);
  probe.print(`ungranted ${await outcome(invoke('plugin:fs|read_file', { path: '/etc/passwd' }))}`);
  probe.print(`unnamed ${await outcome(invoke('plugin:shell|execute', { program: 'sh' }))}`);
  const port = window.webkit.messageHandlers.zaqpop;
  probe.print(`direct ${await outcome(() => port.postMessage('{"cmd":"plugin:shell|execute"}'))}`);
  probe.print(`garbled ${await outcome(() => port.postMessage('not json'))}`);
  probe.quit(0);
});
