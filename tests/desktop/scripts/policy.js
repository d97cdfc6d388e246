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
  await probe.sleep(500);
  probe.print(`inline ${window.__inlineRan === true ? 'ran' : 'blocked'}`);
  for (const violation of violations) probe.print(`violation ${violation}`);
  probe.quit(0);
});
