// Where each look's pictures lie, and loading them once. The game names bubble pictures
// look-independently ("./art/t3.webp"); the host turns those names into the current look's
// ("./art/orb/t3.webp") for single pictures and inside goal icons.
import type { World } from './types';

const NEUTRAL_BUBBLE = './art/t';

/** Rewrites every look-independent bubble name in a path or a piece of markup. */
export function lookArt(text: string, lookId: string): string {
  return text.split(NEUTRAL_BUBBLE).join(`./art/${lookId}/t`);
}

/** Rewrites the bubble names in every attribute of an icon element and its descendants. */
export function lookArtElement<E extends Element>(icon: E, lookId: string): E {
  for (const el of [icon, ...Array.from(icon.querySelectorAll('*'))]) {
    for (const attr of Array.from(el.attributes)) {
      if (attr.value.includes(NEUTRAL_BUBBLE)) el.setAttribute(attr.name, lookArt(attr.value, lookId));
    }
  }
  return icon;
}

export const scenePath = (lookId: string): string => `./art/${lookId}/scene.webp`;
export const propPath = (prop: string): string => `./art/map/${prop}.webp`;

/** Style variables of the button faces and the pictures they point at. */
export const BUTTON_FACES: ReadonlyArray<readonly [string, string]> = [
  ['--ui-round', './art/ui-round.webp'],
  ['--btn-yellow', './art/btn-yellow.webp'],
  ['--btn-green', './art/btn-green.webp'],
  ['--btn-blue', './art/btn-blue.webp'],
];

/** Each button-face variable with its `url("…")` value, made absolute against `base`. */
export function buttonFaceStyles(base: string): Array<[string, string]> {
  // A URL's serialisation percent-encodes quotes, so the address cannot end the quoted value.
  return BUTTON_FACES.map(([name, path]) => [name, `url("${new URL(path, base).href}")`]);
}

/** Sets the four button-face variables on the root element. */
export function setButtonFaces(root: HTMLElement, base: string): void {
  for (const [name, value] of buttonFaceStyles(base)) root.style.setProperty(name, value);
}

/** Whether a picture can be drawn; one that is loading or failed is skipped by whoever draws. */
export function isReady(picture: HTMLImageElement | null | undefined): picture is HTMLImageElement {
  return !!picture && picture.complete && picture.naturalWidth > 0;
}

export interface Pictures {
  /** The picture at the path, requested once and then shared. */
  picture(path: string): HTMLImageElement;
  /** The Play hooks' `art`: a bubble picture named look-independently, from the current look. */
  art(path: string): HTMLImageElement;
  /** Whether every picture asked for so far has finished loading, or failed to. */
  settled(): boolean;
}

export function makePictures(lookId: string, createImage: () => HTMLImageElement = () => new Image()): Pictures {
  const cache = new Map<string, HTMLImageElement>();
  const picture = (path: string): HTMLImageElement => {
    let img = cache.get(path);
    if (!img) {
      img = createImage();
      img.decoding = 'async';
      img.src = path;
      cache.set(path, img);
    }
    return img;
  };
  return {
    picture,
    art: (path) => picture(lookArt(path, lookId)),
    settled: () => [...cache.values()].every((img) => img.complete),
  };
}

/** Every distinct prop picture of the worlds, requested once, by prop name. */
export function loadProps(pictures: Pictures, worlds: readonly World[]): Map<string, HTMLImageElement> {
  const props = new Map<string, HTMLImageElement>();
  for (const world of worlds) {
    for (const prop of world.props) if (!props.has(prop)) props.set(prop, pictures.picture(propPath(prop)));
  }
  return props;
}
