// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { lookArt, lookArtElement, buttonFaceStyles, loadProps, makePictures } from './art';
import { WORLDS } from './config';
import { goalIcon } from './game-texts';

describe('the look rewrite of bubble pictures', () => {
  it.each([
    ['./art/t0.webp', 'orb', './art/orb/t0.webp'],
    ['./art/t4.webp', 'pop', './art/pop/t4.webp'],
    ['./art/orb/t4.webp', 'orb', './art/orb/t4.webp'],
    ['./art/map/tree.webp', 'orb', './art/map/tree.webp'],
    ['./art/btn-green.webp', 'pop', './art/btn-green.webp'],
    ['<img src="./art/t1.webp"><img src="./art/t2.webp">', 'pop', '<img src="./art/pop/t1.webp"><img src="./art/pop/t2.webp">'],
  ])('%s in look %s reads %s', (path, look, expected) => {
    expect(lookArt(path, look)).toBe(expected);
  });

  it('rewrites a colour goal icon element, and leaves the other icons alone', () => {
    const icon = lookArtElement(goalIcon({ kind: 'color', need: 12, have: 0, color: 3 }), 'orb');
    expect(icon.outerHTML).toBe('<img src="./art/orb/t3.webp" alt="">');
    const wrapped = document.createElement('div');
    wrapped.innerHTML = '<span class="m3-gi m3-gi-ice"></span><img src="./art/t5.webp" alt="">';
    expect(lookArtElement(wrapped, 'bubble').innerHTML).toBe(
      '<span class="m3-gi m3-gi-ice"></span><img src="./art/bubble/t5.webp" alt="">',
    );
  });
});

describe('loading pictures', () => {
  it('requests each picture once and answers bubble names from the current look', () => {
    const made: HTMLImageElement[] = [];
    const pictures = makePictures('pop', () => {
      const img = document.createElement('img');
      made.push(img);
      return img;
    });
    const first = pictures.art('./art/t2.webp');
    expect(first.getAttribute('src')).toBe('./art/pop/t2.webp');
    expect(pictures.art('./art/t2.webp')).toBe(first);
    expect(pictures.picture('./art/pop/t2.webp')).toBe(first);
    expect(made).toHaveLength(1);
  });

  it('loads every distinct map prop once', () => {
    const requested: string[] = [];
    const props = loadProps(
      {
        picture: (path) => {
          requested.push(path);
          return document.createElement('img');
        },
        art: () => document.createElement('img'),
        settled: () => true,
      },
      WORLDS,
    );
    // treePine grows in the meadow and in the night village.
    expect(props.size).toBe(36);
    expect(requested).toHaveLength(36);
    expect(requested).toContain('./art/map/treeSmall_green1.webp');
  });

  it('points the button-face style variables at absolute addresses', () => {
    expect(buttonFaceStyles('https://play.example/zaqpop/index.html')).toEqual([
      ['--ui-round', 'url("https://play.example/zaqpop/art/ui-round.webp")'],
      ['--btn-yellow', 'url("https://play.example/zaqpop/art/btn-yellow.webp")'],
      ['--btn-green', 'url("https://play.example/zaqpop/art/btn-green.webp")'],
      ['--btn-blue', 'url("https://play.example/zaqpop/art/btn-blue.webp")'],
    ]);
    // A quote in the page address cannot close the quoted value.
    expect(buttonFaceStyles('https://play.example/a"b/')[0][1]).toBe('url("https://play.example/a%22b/art/ui-round.webp")');
  });
});
