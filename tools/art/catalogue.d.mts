export interface PictureSource {
  path: string;
  w: number;
  h: number;
  format: 'webp' | 'png' | 'svg';
  quality?: number;
  alphaQuality?: number;
  lossless?: boolean;
  quantize?: boolean;
  make: () => string;
}
export const LOOK_COLORS: Record<'bubble' | 'pop' | 'orb', string[]>;
export const PROPS: Record<string, [number, number, () => string]>;
export const DESKTOP_ICON_SIZES: number[];
export function sitePictures(): PictureSource[];
export function desktopIcons(): PictureSource[];
export const DEFAULT_SET: { path: string; from: string }[];
