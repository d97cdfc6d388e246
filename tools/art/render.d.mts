import type { PictureSource } from './catalogue.mjs';
export type RenderablePicture = Omit<PictureSource, 'make'> & { svg: string };
export function encoderArgs(picture: RenderablePicture): string[];
export function cacheKey(picture: RenderablePicture): Promise<string>;
export function renderPicture(picture: RenderablePicture, options?: { cacheDir?: string }): Promise<Buffer>;
export function pool<T, R>(items: T[], limit: number, task: (item: T, index: number) => Promise<R>): Promise<R[]>;
