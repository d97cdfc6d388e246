// Every picture the game ships, with its path under the site root, its exact pixel size, its
// format and its encoder settings. The WebP quality is tuned per picture: flat cartoon art
// holds up at lower settings than the glassy bubbles the player stares at all game long.
import { animalsInOrder } from './bubbles/animals.mjs';
import { gemBubble } from './bubbles/gems.mjs';
import { crystalOrb } from './bubbles/orbs.mjs';
import { appIcon, desktopIcon, favicon, publisherLogo, publisherMark } from './brand.mjs';
import { castleProps } from './props/castle.mjs';
import { desertProps } from './props/desert.mjs';
import { houseProps } from './props/houses.mjs';
import { miscProps } from './props/misc.mjs';
import { treeProps } from './props/trees.mjs';
import { animalsScene, gemsScene, orbsScene } from './scenes.mjs';
import { buttonFace, glow, roundFace, sparkle } from './ui.mjs';

/** Bubble colours per look, in colour-index order; the pictures must match them. */
export const LOOK_COLORS = {
  bubble: ['#ff4d5e', '#3aa0ff', '#38d16b', '#ffd23a', '#ff6fd0', '#ff9a2e'],
  pop: ['#ffd23a', '#38d16b', '#ff8fc8', '#3aa0ff', '#ff4d5e'],
  orb: ['#ff4d5e', '#3aa0ff', '#38d16b', '#ffd23a', '#ff6fd0', '#ff9a2e'],
};

const BUBBLE_MAKERS = {
  bubble: (c) => gemBubble(c),
  pop: (c, i) => animalsInOrder[i](c),
  orb: (c) => crystalOrb(c),
};

const SCENES = { bubble: gemsScene, pop: animalsScene, orb: orbsScene };

export const PROPS = { ...treeProps, ...houseProps, ...castleProps, ...desertProps, ...miscProps };

export const DESKTOP_ICON_SIZES = [16, 24, 32, 48, 64, 128, 256];

const webp = (path, w, h, make, quality, extra = {}) => ({ path, w, h, format: 'webp', quality, make, ...extra });

/**
 * The pictures of the site root, except the default bubble set (art/t0…t5), which the
 * build copies byte for byte from art/bubble/. `make` returns the SVG text.
 */
export function sitePictures() {
  const list = [
    { path: 'favicon.svg', w: 64, h: 64, format: 'svg', make: favicon },
    { path: 'zaqora-logo.svg', w: 0, h: 0, format: 'svg', make: publisherLogo },
    { path: 'zaqora-mark.svg', w: 64, h: 64, format: 'svg', make: publisherMark },
    { path: 'icon-192.png', w: 192, h: 192, format: 'png', quantize: true, make: () => appIcon(192) },
    { path: 'icon-512.png', w: 512, h: 512, format: 'png', quantize: true, make: () => appIcon(512) },
    webp('art/fx0.webp', 128, 128, glow, 0, { lossless: true }),
    webp('art/fx1.webp', 64, 64, sparkle, 0, { lossless: true }),
    webp('art/ui-round.webp', 64, 64, roundFace, 85),
    webp('art/btn-yellow.webp', 192, 64, () => buttonFace('yellow'), 85),
    webp('art/btn-green.webp', 192, 64, () => buttonFace('green'), 85),
    webp('art/btn-blue.webp', 192, 64, () => buttonFace('blue'), 85),
  ];
  for (const [look, colors] of Object.entries(LOOK_COLORS)) {
    list.push(webp(`art/${look}/scene.webp`, 720, 720, SCENES[look], 72, { alphaQuality: 80 }));
    colors.forEach((c, i) => list.push(webp(`art/${look}/t${i}.webp`, 128, 128, () => BUBBLE_MAKERS[look](c, i), 88)));
  }
  for (const [name, [w, h, make]] of Object.entries(PROPS)) list.push(webp(`art/map/${name}.webp`, w, h, make, 82));
  return list;
}

/** The desktop shell's icon set, written outside the site root. */
export function desktopIcons() {
  return DESKTOP_ICON_SIZES.map((size) => ({ path: `icon-${size}.png`, w: size, h: size, format: 'png', make: () => desktopIcon(size) }));
}

/** The default bubble set: art/t<i>.webp is a copy of art/bubble/t<i>.webp. */
export const DEFAULT_SET = LOOK_COLORS.bubble.map((_, i) => ({ path: `art/t${i}.webp`, from: `art/bubble/t${i}.webp` }));
