// A picture of a part of the page, made by the browser itself: the element's markup with the
// page's style rules, drawn as an SVG image. The still behind a card holds the heads-up display
// this way, so nothing on screen is blurred again while the particles fall over it. Pictures,
// canvases and fonts go in as data, since an image may load nothing from outside itself.

const data = new Map<string, Promise<string>>();

/** The resource at `url` as a data address (the address itself when it cannot be read). */
function asData(url: string): Promise<string> {
  if (url.startsWith('data:')) return Promise.resolve(url);
  let p = data.get(url);
  if (!p) {
    p = fetch(url)
      .then((r) => (r.ok ? r.blob() : Promise.reject(new Error(String(r.status)))))
      .then(
        (blob) =>
          new Promise<string>((done) => {
            const reader = new FileReader();
            reader.onload = () => done(String(reader.result));
            reader.onerror = () => done(url);
            reader.readAsDataURL(blob);
          }),
      )
      .catch(() => url);
    data.set(url, p);
  }
  return p;
}

/** The style text with every url(…) it names turned into data. */
async function inlineUrls(css: string, base: string): Promise<string> {
  const re = /url\((['"]?)([^'")]+)\1\)/g;
  const found = new Map<string, string>();
  for (const m of css.matchAll(re)) {
    if (!found.has(m[2])) found.set(m[2], await asData(new URL(m[2], base).href));
  }
  return css.replace(re, (_, _q, u: string) => `url("${found.get(u) ?? u}")`);
}

let rules: Promise<string> | null = null;

/** Every style rule of the page, with its fonts and pictures as data; read once. */
function pageRules(doc: Document): Promise<string> {
  rules ??= (async () => {
    let out = '';
    for (const sheet of Array.from(doc.styleSheets)) {
      try {
        const text = Array.from(sheet.cssRules, (r) => r.cssText).join('\n');
        out += await inlineUrls(text, sheet.href ?? doc.baseURI);
      } catch {
        // A sheet that cannot be read is left out.
      }
    }
    return out.replace(/]]>/g, ']] >');
  })();
  return rules;
}

/**
 * A picture of `el` as it lies in a window of W × H pixels, without the page's animations, or
 * null when the browser cannot make one.
 */
export async function snapshot(doc: Document, el: HTMLElement, W: number, H: number): Promise<HTMLImageElement | null> {
  try {
    const css = await pageRules(doc);
    const vars = await inlineUrls(doc.documentElement.style.cssText, doc.baseURI);
    const clone = el.cloneNode(true) as HTMLElement;
    const from = Array.from(el.querySelectorAll('img'));
    const to = Array.from(clone.querySelectorAll('img'));
    for (let i = 0; i < to.length; i++) to[i].setAttribute('src', await asData(from[i].src));
    // Canvases lose what they show in a copy: pictures of them stand in.
    const canvases = Array.from(el.querySelectorAll('canvas'));
    Array.from(clone.querySelectorAll('canvas')).forEach((c, i) => {
      const img = doc.createElement('img');
      // A style attribute set from script breaks the desktop's content policy (style-src 'self'):
      // the canvas's own style goes over through the style object instead.
      for (const a of Array.from(c.attributes)) if (a.name !== 'style') img.setAttribute(a.name, a.value);
      img.style.cssText = c.style.cssText;
      try {
        img.setAttribute('src', canvases[i].toDataURL());
      } catch {
        img.removeAttribute('src');
      }
      c.replaceWith(img);
    });
    const body = doc.body.className.replace(/\bm3-[a-z-]*\b/g, '').trim();
    const markup = new XMLSerializer().serializeToString(clone);
    const svg =
      `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}">` +
      `<foreignObject x="0" y="0" width="${W}" height="${H}">` +
      `<body xmlns="http://www.w3.org/1999/xhtml" class="${body}" style="${vars.replace(/"/g, '&quot;')};background:none">` +
      `<style><![CDATA[${css}\n*,*::before,*::after{animation:none!important;transition:none!important}]]></style>` +
      `${markup}</body></foreignObject></svg>`;
    const img = new Image(W, H);
    img.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
    await img.decode();
    return img;
  } catch {
    return null;
  }
}
