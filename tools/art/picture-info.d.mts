export interface PictureInfo {
  format: 'webp' | 'png' | 'svg';
  width: number;
  height: number;
  alpha: boolean;
  codec?: 'VP8X' | 'VP8L' | 'VP8';
  colorType?: number;
}
export function pictureInfo(bytes: Uint8Array): PictureInfo;
export function readPictureInfo(file: string): PictureInfo;
