// Registers the offline cache worker where it is safe and useful: over HTTPS on a real host.

export function wantsOfflineWorker(protocol: string, hostname: string, hasWorkers: boolean): boolean {
  return (
    hasWorkers &&
    protocol === 'https:' &&
    !hostname.startsWith('localhost') &&
    !hostname.startsWith('127.')
  );
}

export function registerOfflineWorker(win: Window): void {
  const { protocol, hostname } = win.location;
  if (!wantsOfflineWorker(protocol, hostname, 'serviceWorker' in win.navigator)) return;
  const register = () => {
    win.navigator.serviceWorker.register('./sw.js').catch(() => undefined);
  };
  if (win.document.readyState === 'complete') register();
  else win.addEventListener('load', register, { once: true });
}
