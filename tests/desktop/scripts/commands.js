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
  // The shell's message handler lives where the page cannot reach it.
  const handlers = window.webkit && window.webkit.messageHandlers;
  probe.print(`direct handler ${typeof (handlers && handlers.zaqpop)}`);
  // A call the page half did not make is still answered, and refused.
  const garbled = new Promise((resolve) => {
    document.addEventListener('zaqpop:answer', (event) => {
      const answer = JSON.parse(event.detail);
      if (answer.id === null) resolve(answer);
    });
  });
  document.dispatchEvent(new CustomEvent('zaqpop:call', { detail: 'not json' }));
  const answer = await garbled;
  probe.print(`garbled ${answer.ok ? 'resolved' : 'rejected'} ${answer.error}`);
  probe.quit(0);
});
