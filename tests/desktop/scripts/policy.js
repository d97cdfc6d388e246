// The content policy is in force for the page.
probe.run(async () => {
  const violations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    violations.push(`${event.violatedDirective.split(' ')[0]} ${event.blockedURI}`);
  });
  try {
    await fetch('https://outside.example/data.json');
  } catch {}
  // The publisher's two origins are allowed; nothing answers there in this test.
  for (const origin of [PARAMS.serviceOrigin, PARAMS.siteOrigin]) {
    try {
      await fetch(`${origin}/seasons.json`);
    } catch {}
  }
  await new Promise((resolve) => {
    const picture = new Image();
    picture.onload = picture.onerror = resolve;
    picture.src = 'https://outside.example/picture.png';
  });
  const inline = document.createElement('script');
  inline.textContent = 'window.__inlineRan = true;';
  document.head.append(inline);
  // The three refusals each raise a violation event; the inline script's comes last.
  await probe.until(() => violations.some((v) => v.startsWith('script-src')), 'the inline script refused');
  await probe.until(
    () => ['connect-src', 'img-src'].every((d) => violations.some((v) => v.startsWith(d))),
    'the outside fetch and picture refused');
  probe.print(`inline ${window.__inlineRan === true ? 'ran' : 'blocked'}`);
  for (const violation of violations) probe.print(`violation ${violation}`);
  probe.quit(0);
});
